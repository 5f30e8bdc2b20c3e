// Administration settings: defaults, the settings document, the recently
// used list, proxy discovery and the protected passwords.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "persistence/AdminConfig.h"
#include "codec/Compression.h"
#include "base/FileUtil.h"
#include "persistence/XmlProp.h"
#include "system/SecretStore.h"
#include "system/SysUtils.h"

namespace fs = std::filesystem;

namespace {

// A private program folder and key store per test.
class AdminConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nvx_admincfg_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "config");
    setenv("NORVEX_HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("NORVEX_REGISTRY", "", 1);
    setenv("LC_ALL", "de_AT.UTF-8", 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path dir_;
};

// The opening tags of a document in order, with their depth.
std::vector<std::string> Tags(const std::string& doc) {
  std::vector<std::string> tags;
  int depth = 0;
  std::regex tag(R"(<(/?)([A-Za-z][A-Za-z0-9]*)>)");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), tag); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] == "/") {
      --depth;
    } else {
      tags.push_back(std::string(depth * 2, ' ') + (*it)[2].str());
      ++depth;
    }
  }
  return tags;
}

// A settings document with the given ServerSettings children.
std::string Document(const std::string& serverChildren, const std::string& projectChildren = "") {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<NorvexAdmin>\r\n<ProjectInfo>" + projectChildren +
         "</ProjectInfo>\r\n<ServerSettings>" + serverChildren + "</ServerSettings>\r\n<SystemLangID>1031</SystemLangID>\r\n</NorvexAdmin>\r\n";
}

TEST_F(AdminConfigTest, DefaultsFollowTheProgramFolderAndLocale) {
  TAdminConfiguration c;
  std::string home = ProgramFolder();
  EXPECT_EQ(home, (dir_ / "home").string());
  EXPECT_EQ(c.SystemLangID(), 3079);  // de_AT
  EXPECT_EQ(c.LastVendorFile(), home + "/Vendor.vnd");
  EXPECT_EQ(c.MRUList()->Count(), 0);
  const TProjectInfo& p = *c.ProjectInfo();
  EXPECT_EQ(p.LastProject(), "");
  EXPECT_EQ(p.LastGroupIndex(), -1);
  EXPECT_EQ(p.LastSubGroupIndex(), -1);
  EXPECT_TRUE(p.CheckTrustState());
  EXPECT_EQ(p.DefaultCompanyHomepage(), "http://www.");
  EXPECT_EQ(p.DestinationDirectory(), home + "/Output");
  EXPECT_EQ(p.DefaultServerPath(), "http://<SERVERNAME>/NorvexSvr.dll");
  EXPECT_FALSE(p.ShowSubProjects());
  EXPECT_EQ(p.DefaultUpdateCriterium(), ucChecksum);
  const TServerSettings& s = *c.ServerSettings();
  EXPECT_EQ(s.AdminUserName(), "admin");
  EXPECT_EQ(s.AdminUserPassword(), "");
  EXPECT_EQ(s.FtpPort(), "21");
  EXPECT_EQ(s.FtpHostname(), "ftp://<SERVERNAME>");
  EXPECT_FALSE(s.UseSSL());
  EXPECT_TRUE(s.FtpPassiveMode());
  EXPECT_FALSE(s.FtpAnonymousLogin());
  EXPECT_EQ(s.FtpUsername(), "");
  EXPECT_EQ(s.FtpPassword(), "");
  EXPECT_EQ(SettingsFileName("NorvexAdmin"), home + "/NorvexAdmin.xml");
}

TEST_F(AdminConfigTest, DefaultCompanyNameIsTheRegisteredOrganization) {
  std::string hive = Path("hklm.reg");
  Write(hive,
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n"
        "\"RegisteredOwner\"=\"Erika Muster\"\r\n\"RegisteredOrganization\"=\"Muster GmbH\"\r\n");
  setenv("NORVEX_REGISTRY", ("HKLM=" + hive).c_str(), 1);
  TAdminConfiguration c;
  EXPECT_EQ(c.ProjectInfo()->DefaultCompanyName(), "Muster GmbH");
}

TEST_F(AdminConfigTest, RoundTripPlainAndPacked) {
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    TAdminConfiguration a;
    a.SetSystemLangID(1033);
    a.SetLastVendorFile("/srv/Übersicht/Vendor.vnd");
    a.AddMRU("/p/one.nvs");
    a.AddMRU("/p/two.nvs");
    a.ProjectInfo()->SetLastProject("/p/two.nvs");
    a.ProjectInfo()->SetLastGroupIndex(2);
    a.ProjectInfo()->SetLastSubGroupIndex(0);
    a.ProjectInfo()->SetCheckTrustState(false);
    a.ProjectInfo()->SetDefaultCompanyName("Müller & Söhne <KG>");
    a.ProjectInfo()->SetShowSubProjects(true);
    a.ProjectInfo()->SetDefaultUpdateCriterium(ucDate);
    a.ServerSettings()->SetAdminUserName("root");
    a.ServerSettings()->SetAdminUserPassword("Ad min\"Pw€");
    a.ServerSettings()->SetFtpPassword("ftpsecret");
    a.ServerSettings()->SetUseSSL(true);
    a.ServerSettings()->SetFtpPassiveMode(false);
    a.ServerSettings()->SetFtpAnonymousLogin(true);
    a.ServerSettings()->SetFtpPort("2121");
    a.ServerSettings()->SetS3Endpoint("https://s3.example.com");
    a.ServerSettings()->SetS3PathStyle(true);
    a.ServerSettings()->SetS3Region("eu-central-1");
    a.ServerSettings()->SetS3AccessKeyId("AKIDEXAMPLE");
    a.ServerSettings()->SetS3SecretKey("s3 secret/Key+");
    a.ServerSettings()->SetS3CaFile("/etc/s3-ca.pem");
    a.ServerSettings()->SetUploadConnections(7);
    std::string file = Path(packed ? "s.bin" : "s.xml");
    a.SaveToFile(file, packed);

    std::string raw = ReadFileBytes(file);
    if (packed) {
      ASSERT_EQ(static_cast<unsigned char>(raw[0]), 0x78);
      raw = ZDecompress(raw);
    }
    EXPECT_EQ(raw.find("ftpsecret"), std::string::npos);
    EXPECT_EQ(raw.find("s3 secret"), std::string::npos);
    EXPECT_EQ(raw.find(XmlEscape("Ad min\"Pw")), std::string::npos);

    TAdminConfiguration b;
    b.LoadFromFile(file, packed);
    EXPECT_EQ(b.SystemLangID(), 1033);
    EXPECT_EQ(b.LastVendorFile(), "/srv/Übersicht/Vendor.vnd");
    EXPECT_EQ(b.MRUList()->Lines(), (std::vector<std::string>{"/p/two.nvs", "/p/one.nvs"}));
    EXPECT_EQ(b.ProjectInfo()->LastProject(), "/p/two.nvs");
    EXPECT_EQ(b.ProjectInfo()->LastGroupIndex(), 2);
    EXPECT_EQ(b.ProjectInfo()->LastSubGroupIndex(), 0);
    EXPECT_FALSE(b.ProjectInfo()->CheckTrustState());
    EXPECT_EQ(b.ProjectInfo()->DefaultCompanyName(), "Müller & Söhne <KG>");
    EXPECT_TRUE(b.ProjectInfo()->ShowSubProjects());
    EXPECT_EQ(b.ProjectInfo()->DefaultUpdateCriterium(), ucDate);
    EXPECT_EQ(b.ServerSettings()->AdminUserName(), "root");
    EXPECT_EQ(b.ServerSettings()->AdminUserPassword(), "Ad min\"Pw€");
    EXPECT_EQ(b.ServerSettings()->FtpPassword(), "ftpsecret");
    EXPECT_TRUE(b.ServerSettings()->UseSSL());
    EXPECT_FALSE(b.ServerSettings()->FtpPassiveMode());
    EXPECT_TRUE(b.ServerSettings()->FtpAnonymousLogin());
    EXPECT_EQ(b.ServerSettings()->FtpPort(), "2121");
    EXPECT_EQ(b.ServerSettings()->S3Endpoint(), "https://s3.example.com");
    EXPECT_TRUE(b.ServerSettings()->S3PathStyle());
    EXPECT_EQ(b.ServerSettings()->S3Region(), "eu-central-1");
    EXPECT_EQ(b.ServerSettings()->S3AccessKeyId(), "AKIDEXAMPLE");
    EXPECT_EQ(b.ServerSettings()->S3SecretKey(), "s3 secret/Key+");
    EXPECT_EQ(b.ServerSettings()->S3CaFile(), "/etc/s3-ca.pem");
    EXPECT_EQ(b.ServerSettings()->UploadConnections(), 7);
    EXPECT_TRUE(b.ServerSettings()->SecretWarning().empty());
  }
}

TEST_F(AdminConfigTest, ElementsAreWrittenInTheStreamersOrder) {
  TAdminConfiguration c;
  c.AddMRU("/a.nvs");
  c.AddMRU("/b.nvs");
  std::vector<std::string> expected = {
      "NorvexAdmin",
      "  LastVendorFile",
      "  MRUList",
      "    String",
      "    String",
      "  ProjectInfo",
      "    CheckTrustState",
      "    DefaultCompanyHomepage",
      "    DefaultCompanyName",
      "    DefaultServerPath",
      "    DefaultUpdateCriterium",
      "    DestinationDirectory",
      "    LastGroupIndex",
      "    LastProject",
      "    LastSubGroupIndex",
      "    ShowSubProjects",
      "  ServerSettings",
      "    AdminUserName",
      "    AdminUserPassword",
      "    FtpAnonymousLogin",
      "    FtpCaFile",
      "    FtpCertFingerprint",
      "    FtpHostname",
      "    FtpPassiveMode",
      "    FtpPassword",
      "    FtpPort",
      "    FtpUsername",
      "    ProxyBypass",
      "    ProxyHost",
      "    ProxyPassword",
      "    ProxyPort",
      "    ProxyUsername",
      "    S3AccessKeyId",
      "    S3CaFile",
      "    S3Endpoint",
      "    S3PathStyle",
      "    S3Region",
      "    S3SecretKey",
      "    SftpHostKey",
      "    SftpKeyFile",
      "    SftpKeyPassphrase",
      "    SftpKnownHosts",
      "    UploadConnections",
      "    UseSSL",
      "  SystemLangID",
  };
  EXPECT_EQ(Tags(c.SaveToString()), expected);
}

TEST_F(AdminConfigTest, MissingElementsReadAsZeroAndAForeignRootResetsAll) {
  std::string file = Path("old.xml");
  // Written before CheckTrustState existed.
  Write(file, Document("<AdminUserName>admin</AdminUserName>", "<LastGroupIndex>3</LastGroupIndex>"));
  TAdminConfiguration c;
  c.LoadFromFile(file);
  EXPECT_FALSE(c.ProjectInfo()->CheckTrustState());
  EXPECT_EQ(c.ProjectInfo()->LastGroupIndex(), 3);
  EXPECT_EQ(c.ProjectInfo()->LastSubGroupIndex(), 0);
  EXPECT_EQ(c.ProjectInfo()->DefaultServerPath(), "");
  EXPECT_EQ(c.SystemLangID(), 1031);

  std::string doc = Document("<AdminUserName>x</AdminUserName>");
  doc = std::regex_replace(doc, std::regex("NorvexAdmin"), "OtherRoot");
  Write(file, doc);
  c.LoadFromFile(file);
  EXPECT_EQ(c.SystemLangID(), 0);
  EXPECT_EQ(c.ServerSettings()->AdminUserName(), "");
  EXPECT_FALSE(c.ProjectInfo()->CheckTrustState());
}

TEST_F(AdminConfigTest, LoadErrorsReachTheCaller) {
  TAdminConfiguration c;
  EXPECT_THROW(c.LoadFromFile(Path("missing.xml")), EFileError);
  std::string file = Path("plain.xml");
  Write(file, Document(""));
  EXPECT_THROW(c.LoadFromFile(file, true), ECompressionError);
}

TEST_F(AdminConfigTest, MostRecentlyUsedList) {
  struct Case {
    std::vector<std::string> before;
    std::string add;
    std::vector<std::string> after;
  };
  const std::vector<std::string> six = {"/1", "/2", "/3", "/4", "/5", "/6"};
  const Case cases[] = {
      {{}, "/a.nvs", {"/a.nvs"}},
      {six, "/7", {"/7", "/1", "/2", "/3", "/4", "/5"}},     // the least recent one goes
      {{"/P/A.nvs", "/b"}, "/p/a.NVS", {"/P/A.nvs", "/b"}},  // top entry in other case: nothing
      {{"/a", "/B", "/c"}, "/b", {"/B", "/a", "/c"}},        // found below the top: moved up
      {six, "/6", {"/6", "/1", "/2", "/3", "/4", "/5"}},     // the last one moves, none lost
  };
  for (const Case& k : cases) {
    TAdminConfiguration c;
    c.MRUList()->SetLines(k.before);
    c.AddMRU(k.add);
    EXPECT_EQ(c.MRUList()->Lines(), k.after) << "adding " << k.add;
  }
}

TEST_F(AdminConfigTest, ProxyFromTheEnvironment) {
  const char* vars[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                        "FTP_PROXY",  "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string protocol;
    TProxySetting expected;
  };
  const Case cases[] = {
      {{}, "http", {}},  // direct access: everything empty
      {{{"http_proxy", "http://proxy1:8080"}, {"ftp_proxy", "proxy2:21"}}, "http", {"proxy1", "8080", "", "", ""}},
      {{{"http_proxy", "http://proxy1:8080"}, {"ftp_proxy", "proxy2:21"}}, "ftp", {"proxy2", "21", "", "", ""}},
      {{{"http_proxy", "http://proxy1:8080/"}}, "", {"proxy1", "8080", "", "", ""}},  // empty means http
      {{{"ALL_PROXY", "gate:3128"}}, "http", {"gate", "3128", "", "", ""}},            // one for all
      {{{"ALL_PROXY", "gate:3128"}}, "ftp", {"gate", "3128", "", "", ""}},
      {{{"HTTPS_PROXY", "https://u%40x:p%3Aw@sec.example:443"}}, "https", {"https://sec.example", "443", "", "u@x", "p:w"}},
      {{{"http_proxy", "lower:1"}, {"HTTP_PROXY", "upper:2"}}, "http", {"lower", "1", "", "", ""}},
      {{{"http_proxy", "noport"}}, "http", {"noport", "", "", "", ""}},
      {{{"http_proxy", "http://[::1]:8888"}}, "http", {"[::1]", "8888", "", "", ""}},
      {{{"all_proxy", "socks5h://sock:1080"}}, "ftp", {"socks5h://sock", "1080", "", "", ""}},
      {{{"http_proxy", "p:80"}, {"NO_PROXY", "localhost 127.0.0.1,.lan"}}, "http",
       {"p", "80", "localhost,127.0.0.1,.lan", "", ""}},
  };
  for (const Case& k : cases) {
    for (const char* v : vars) unsetenv(v);
    for (auto& [name, value] : k.env) setenv(name.c_str(), value.c_str(), 1);
    TProxySetting got = TAdminConfiguration::GetProxySetting(k.protocol);
    std::string label = k.protocol + " with " + (k.env.empty() ? "nothing" : k.env[0].second);
    EXPECT_EQ(got.Host, k.expected.Host) << label;
    EXPECT_EQ(got.Port, k.expected.Port) << label;
    EXPECT_EQ(got.Bypass, k.expected.Bypass) << label;
    EXPECT_EQ(got.Username, k.expected.Username) << label;
    EXPECT_EQ(got.Password, k.expected.Password) << label;
  }
  for (const char* v : vars) unsetenv(v);
}

TEST_F(AdminConfigTest, ClearTextPasswordsAreAcceptedAndProtectedOnTheNextSave) {
  std::string file = Path("clear.xml");
  Write(file, Document("<AdminUserPassword>Klartext1</AdminUserPassword><FtpPassword>" + XmlEscape("ftp pw!") +
                       "</FtpPassword><S3SecretKey>s3clear</S3SecretKey>"));
  TAdminConfiguration c;
  c.LoadFromFile(file);
  EXPECT_EQ(c.ServerSettings()->AdminUserPassword(), "Klartext1");
  EXPECT_EQ(c.ServerSettings()->FtpPassword(), "ftp pw!");
  c.SaveToFile(file);
  std::string raw = ReadFileBytes(file);
  EXPECT_EQ(raw.find("Klartext1"), std::string::npos);
  EXPECT_EQ(raw.find(XmlEscape("ftp pw!")), std::string::npos);
  EXPECT_NE(raw.find("<AdminUserPassword>nvxsec1-"), std::string::npos);
  EXPECT_NE(raw.find("<FtpPassword>nvxsec1-"), std::string::npos);
  EXPECT_EQ(raw.find("s3clear"), std::string::npos);
  EXPECT_NE(raw.find("<S3SecretKey>nvxsec1-"), std::string::npos);

  TAdminConfiguration d;
  d.LoadFromFile(file);
  EXPECT_EQ(d.ServerSettings()->AdminUserPassword(), "Klartext1");
  EXPECT_EQ(d.ServerSettings()->FtpPassword(), "ftp pw!");
  EXPECT_EQ(d.ServerSettings()->S3SecretKey(), "s3clear");

  // The key is this user's alone.
  struct stat st {};
  ASSERT_EQ(stat(SecretKeyFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "config" / "NorvexAdmin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(AdminConfigTest, APasswordOfAnotherKeyIsKeptAndNeverShown) {
  std::string file = Path("s.xml");
  {
    TAdminConfiguration a;
    a.ServerSettings()->SetAdminUserPassword("Geheimnis");
    a.SaveToFile(file);
  }
  std::string written = ReadFileBytes(file);
  // Another user's key store.
  fs::create_directories(dir_ / "other");
  setenv("XDG_CONFIG_HOME", (dir_ / "other").c_str(), 1);
  TAdminConfiguration b;
  b.LoadFromFile(file);
  EXPECT_EQ(b.ServerSettings()->AdminUserPassword(), "");
  EXPECT_NE(b.ServerSettings()->SecretWarning().find("AdminUserPassword"), std::string::npos);
  EXPECT_EQ(b.ServerSettings()->SecretWarning().find("Geheimnis"), std::string::npos);
  // Saved again unchanged, the protected text survives ...
  b.SaveToFile(file);
  std::regex pw("<AdminUserPassword>[^<]*</AdminUserPassword>");
  std::smatch m1, m2;
  std::string rewritten = ReadFileBytes(file);
  ASSERT_TRUE(std::regex_search(written, m1, pw));
  ASSERT_TRUE(std::regex_search(rewritten, m2, pw));
  EXPECT_EQ(m1.str(), m2.str());
  // ... and the first key still opens it.
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  TAdminConfiguration c;
  c.LoadFromFile(file);
  EXPECT_EQ(c.ServerSettings()->AdminUserPassword(), "Geheimnis");

  // A tampered protected text is refused, not misread.
  std::string broken = m1.str();
  size_t at = broken.find("nvxsec1-") + 8;
  broken[at] = broken[at] == 'A' ? 'B' : 'A';
  Write(file, Document(broken));
  c.LoadFromFile(file);
  EXPECT_EQ(c.ServerSettings()->AdminUserPassword(), "");
  EXPECT_FALSE(c.ServerSettings()->SecretWarning().empty());
}

TEST_F(AdminConfigTest, APasswordThatCannotBeProtectedLosesNoOtherSetting) {
  std::string file = Path("s.xml");
  TAdminConfiguration a;
  a.ServerSettings()->SetFtpPassword("alt");
  a.SaveToFile(file);
  EXPECT_EQ(a.TakeSaveWarning(), "");
  std::regex pw("<FtpPassword>[^<]*</FtpPassword>");
  std::smatch before;
  const std::string first = ReadFileBytes(file);
  ASSERT_TRUE(std::regex_search(first, before, pw));
  // The key store cannot be used any more: its folder is a file.
  Write(Path("notadir"), "x");
  setenv("XDG_CONFIG_HOME", Path("notadir").c_str(), 1);
  a.ServerSettings()->SetFtpPassword("neu");
  a.ServerSettings()->SetAdminUserPassword("nie gespeichert");
  a.AddMRU("/p/Projekt.nvs");
  a.ProjectInfo()->SetDestinationDirectory("/p/Ausgabe");
  ASSERT_NO_THROW(a.SaveToFile(file));
  const std::string warning = a.TakeSaveWarning();
  EXPECT_NE(warning.find("FtpPassword"), std::string::npos);
  EXPECT_NE(warning.find("AdminUserPassword"), std::string::npos);
  EXPECT_EQ(warning.find("neu"), std::string::npos);
  a.SaveToFile(file);
  EXPECT_EQ(a.TakeSaveWarning(), "");  // told once

  const std::string second = ReadFileBytes(file);
  std::smatch after;
  ASSERT_TRUE(std::regex_search(second, after, pw));
  EXPECT_EQ(after.str(), before.str());  // the previous stored form
  EXPECT_EQ(second.find("nie gespeichert"), std::string::npos);
  EXPECT_EQ(second.find(">neu<"), std::string::npos);
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  TAdminConfiguration b;
  b.LoadFromFile(file);
  EXPECT_EQ(b.MRUList()->Count(), 1);
  EXPECT_EQ(b.ProjectInfo()->DestinationDirectory(), "/p/Ausgabe");
  EXPECT_EQ(b.ServerSettings()->FtpPassword(), "alt");
  EXPECT_EQ(b.ServerSettings()->AdminUserPassword(), "");
}

}  // namespace
