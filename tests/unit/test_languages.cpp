// The language table and locale information.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform_test_support.h"
#include "system/Languages.h"

using platform_test::ScopedEnv;

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127, such as those of UTF-8
// umlauts, never reach std::tolower as negative values; the sort check below compares texts with
// it.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Walks the whole table once. For each entry it checks a unique id, a unique two-letter upper-case
// code and an id that fits in one byte, then checks that neighbouring display texts strictly
// ascend regardless of case, which also rules out two equal texts.
TEST(Languages, TableHoldsOneSortedEntryPerCodeWithGermanNames) {
  const auto& table = LanguageTable();
  ASSERT_GT(table.size(), 40u);
  std::set<std::string> codes;
  std::set<int32_t> ids;  // so that an id names one language
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(ids.insert(table[i].id).second) << table[i].code;
    EXPECT_EQ(table[i].code.size(), 2u);
    // The lambda upper-cases a copy, so the expectation holds only when the code is already all
    // upper case: "DE" passes, "De" fails.
    EXPECT_EQ(table[i].code, [&] {
      std::string up = table[i].code;
      for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return up;
    }());
    EXPECT_TRUE(codes.insert(table[i].code).second) << table[i].code;
    // Masking with 0xFF leaves the id unchanged only if it lies in 0..255, so the table holds
    // one-byte language ids and no full locale ids such as 0x0407.
    EXPECT_EQ(table[i].id & 0xFF, table[i].id);
    if (i > 0) {
      // The order is by the text the user reads, not by id or code.
      EXPECT_LT(Lower(table[i - 1].Text()), Lower(table[i].Text()));
    }
  }
  struct Known {
    int32_t id;
    const char* code;
    const char* name;
  };
  // Each known id is looked up through the index function and must land on the right code and
  // German name, so an entry with correct fields at a wrong id is caught.
  for (const Known& k : {Known{7, "DE", "Deutsch"}, Known{9, "EN", "Englisch"}, Known{0x0C, "FR", "Französisch"},
                         Known{0x0A, "ES", "Spanisch"}, Known{0x13, "NL", "Niederländisch"},
                         Known{0x1F, "TR", "Türkisch"}}) {
    int i = LanguageTableIndexOfId(k.id);
    ASSERT_GE(i, 0) << k.name;
    EXPECT_EQ(table[static_cast<size_t>(i)].code, k.code);
    EXPECT_EQ(table[static_cast<size_t>(i)].name, k.name);
  }
  // 0x0407 & 0xFF is 7, the id of the German entry above, so a full locale id finds its language
  // by its low byte.
  EXPECT_EQ(LanguageNameOfId(0x0407), "Deutsch");  // full ids are masked
  // Unknown ids give an empty name or index -1 instead of failing.
  EXPECT_EQ(LanguageNameOfId(0), "");
  EXPECT_EQ(LanguageTableIndexOfId(0xFE), -1);
}

// 1031 is 0x0407, and the first line shows the id is formatted as four lower-case hex digits, e.g.
// 0x0C0A as "0c0a".
TEST(Languages, LocaleInfo) {
  EXPECT_EQ(LocaleInfo(1031, liLanguageId), "0407");
  EXPECT_EQ(LocaleInfo(0x0C0A, liLanguageId), "0c0a");
  EXPECT_EQ(LocaleInfo(1031, liLanguageName), "Deutsch (Deutschland)");
  EXPECT_EQ(LocaleInfo(0x0C07, liLanguageName), "Deutsch (Österreich)");
  EXPECT_EQ(LocaleInfo(1033, liLanguageName), "Englisch (USA)");
  EXPECT_EQ(LocaleInfo(1031, liAbbrevLangName), "DEU");
  EXPECT_EQ(LocaleInfo(1033, liAbbrevLangName), "ENU");
  EXPECT_EQ(LocaleInfo(0x0807, liAbbrevLangName), "DES");
  EXPECT_EQ(LocaleInfo(0x040C, liNativeLangName), "français");
  EXPECT_EQ(LocaleInfo(0x0809, liIso639LangName), "en");
  EXPECT_EQ(LocaleInfo(0x0809, liIso3166CountryName), "GB");
  EXPECT_EQ(LocaleInfo(1031, liEnglishLangName), "German");
  // An unknown locale id and an unknown field selector both yield an empty string.
  EXPECT_EQ(LocaleInfo(0x7777, liLanguageName), "");
  EXPECT_EQ(LocaleInfo(1031, 0x9999), "");

  auto locales = InstalledLocales();
  EXPECT_TRUE(std::is_sorted(locales.begin(), locales.end()));
  for (uint32_t lcid : {0x0407u, 0x0807u, 0x0409u, 0x0809u, 0x040Cu}) {
    EXPECT_NE(std::find(locales.begin(), locales.end(), lcid), locales.end()) << lcid;
  }
  // Every locale has the facts the language menu and table need.
  for (uint32_t lcid : locales) {
    // Every installed locale needs a three-letter abbreviation, a native name and a table row for
    // its low byte, e.g. 0x0807 & 0xFF gives 7.
    EXPECT_EQ(LocaleInfo(lcid, liAbbrevLangName).size(), 3u) << lcid;
    EXPECT_FALSE(LocaleInfo(lcid, liNativeLangName).empty()) << lcid;
    EXPECT_GE(LanguageTableIndexOfId(static_cast<int32_t>(lcid & 0xFF)), 0) << lcid;
  }
}

// Encoding and modifier suffixes are ignored, an unknown region falls back to the language's
// default locale (de_XX gives 0x0407), and C, POSIX, empty or unknown names all give 0x0409.
TEST(Languages, UserDefaultLocaleFromTheEnvironment) {
  struct Case {
    const char* name;
    uint32_t lcid;
  };
  for (const Case& c : {Case{"de_DE.UTF-8", 0x0407}, Case{"de_AT.UTF-8@euro", 0x0C07}, Case{"de", 0x0407},
                        Case{"de_XX", 0x0407}, Case{"en_GB", 0x0809}, Case{"fr_CH.ISO-8859-1", 0x100C},
                        Case{"pt_PT", 0x0816}, Case{"nb_NO", 0x0414}, Case{"no", 0x0414}, Case{"C", 0x0409},
                        Case{"POSIX", 0x0409}, Case{"C.UTF-8", 0x0409}, Case{"xx_YY", 0x0409}, Case{"", 0x0409}})
    EXPECT_EQ(LocaleIdFromName(c.name), c.lcid) << c.name;

  // With LC_ALL unset, LC_MESSAGES takes precedence over LANG, so fr_FR gives 0x040C; once LC_ALL
  // is set it takes precedence over both.
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(UserDefaultLocaleId(), 0x040Cu);
  ScopedEnv all2("LC_ALL", "de_CH.UTF-8");
  EXPECT_EQ(UserDefaultLocaleId(), 0x0807u);
  // The language id is the low byte of the default locale, here 0x0807 & 0xFF, which is 7.
  EXPECT_EQ(UserDefaultLanguageId(), 7);
}

}  // namespace
