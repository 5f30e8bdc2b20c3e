// The installer helper library, loaded at run time (a stand-in built by
// tests/support/fakemsi answers here).
#include <gtest/gtest.h>

#include <functional>

#include "platform_test_support.h"
#include "system/MsiHelper.h"

using platform_test::ScopedEnv;

namespace {

const std::string kFakeLibrary = std::string(NORVEX_BIN_DIR) + "/../tests/fakemsi/libNorvexMsi.so";

TEST(MsiHelper, UnavailableLibraryRaisesTheGermanError) {
  EXPECT_FALSE(LoadMsiHelperFrom("/nonexistent/libNorvexMsi.so"));
  EXPECT_FALSE(MsiHelperAvailable());
  // A library without the five functions does not count as loaded.
  EXPECT_FALSE(LoadMsiHelperFrom("libz.so.1"));
  EXPECT_FALSE(MsiHelperAvailable());
  for (auto call : std::initializer_list<std::function<std::string()>>{
           [] { return ProductCodeFromPackage("x.msi"); }, [] { return NameFromProductCode("{X}"); },
           [] { return PathFromProductCode("{X}"); }, [] { return ProductNameCodes(); },
           [] { return PathFromCodeAndComponent("{X}", "{Y}"); }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EMsiError& e) {
      EXPECT_STREQ(e.what(), "MSI.dll konnte nicht geladen werden.");
    }
  }
}

TEST(MsiHelper, CallsTheFiveFunctions) {
  ASSERT_TRUE(LoadMsiHelperFrom(kFakeLibrary)) << kFakeLibrary;
  EXPECT_TRUE(MsiHelperAvailable());
  const std::string product = "{6F1A2B3C-0000-4000-8000-000000000001}";
  EXPECT_EQ(ProductCodeFromPackage("/tmp/setup.msi"), product);
  EXPECT_EQ(ProductCodeFromPackage("/tmp/readme.txt"), "");
  EXPECT_EQ(NameFromProductCode(product), "Norvex Testprodukt");
  EXPECT_EQ(NameFromProductCode("{unknown}"), "");
  EXPECT_EQ(PathFromProductCode(product),
            "{C0000000-0000-4000-8000-00000000000A}=/opt/testprodukt/app.exe\r\n"
            "{C0000000-0000-4000-8000-00000000000B}=/opt/testprodukt/hilfe/");
  EXPECT_EQ(PathFromProductCode("  "), "");  // a blank code never reaches the library
  EXPECT_NE(ProductNameCodes().find("Norvex Testprodukt=" + product), std::string::npos);
  EXPECT_EQ(PathFromCodeAndComponent("P", "C"), "/opt/P/C/app.exe");

  UnloadMsiHelper();
  EXPECT_THROW(ProductNameCodes(), EMsiError);  // not next to the program, not in the search path
}

TEST(MsiHelper, LoadsByNameOnFirstUse) {
  UnloadMsiHelper();
  ScopedEnv lib("NORVEX_MSI_LIBRARY", kFakeLibrary);
  EXPECT_EQ(NameFromProductCode("{6F1A2B3C-0000-4000-8000-000000000001}"), "Norvex Testprodukt");
  UnloadMsiHelper();
}

}  // namespace
