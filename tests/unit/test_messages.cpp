// The message catalog: filling in arguments, the catalog's own rules, and
// which message an exception carries to the user.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

#include "base/FileUtil.h"
#include "base/Messages.h"
#include "release/ReleaseCreate.h"
#include "release/ReleaseUpload.h"

TEST(Messages, FillMessageReplacesEachPlaceholderOnce) {
  const struct {
    const char* format;
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {"Komprimiere %1", {"a b.txt"}, "Komprimiere a b.txt"},
      {"%1 und %2", {"x", "y"}, "x und y"},
      {"%2 vor %1", {"x", "y"}, "y vor x"},
      {"%1, %1", {"x"}, "x, x"},
      // An argument is inserted as it is, never scanned for placeholders.
      {"Datei %1 (%2)", {"%2", "50%"}, "Datei %2 (50%)"},
      // A placeholder without its argument stays visible.
      {"%1 von %3", {"a", "b"}, "a von %3"},
      {"Fehler: %1", {}, "Fehler: %1"},
      // Only %1..%9 are placeholders.
      {"100% sicher, %0, %a, %", {"x"}, "100% sicher, %0, %a, %"},
      {"Zeilen:\r\n%1\r\n", {"eins\r\nzwei"}, "Zeilen:\r\neins\r\nzwei\r\n"},
      {"", {"x"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FillMessage(c.format, c.args), c.expected) << c.format;
}

TEST(Messages, GermanTextFillsTheCatalogText) {
  EXPECT_EQ(GermanText(Msg(TMessageId::FilesTotal, 12)), "12 Datei(en) gesamt, davon ");
  EXPECT_EQ(GermanText(Msg(TMessageId::LockTakenOver, std::string("bob@host"), "12:00")),
            "Abgelaufene Upload-Sperre (bob@host, seit 12:00) wird übernommen.");
  EXPECT_EQ(GermanText(Msg(TMessageId::CreateOutputFolder, "/out")),
            "Ausgabeverzeichnis /out existiert nicht.\r\nVerzeichnis anlegen?");
  EXPECT_EQ(GermanText(TextMessage("550 %1 denied")), "550 %1 denied");
  EXPECT_EQ(GermanText(TMessage()), "");
  // A message as an argument: its German text in Args, itself in Nested at
  // the same position.
  const TMessage reason = Msg(TMessageId::ChecksumDiffers, "a.txt");
  const TMessage status = Msg(TMessageId::FtpStatus, reason);
  EXPECT_EQ(GermanText(status), "FTP Status: Checksumme unterschiedlich: a.txt");
  ASSERT_EQ(status.Nested.size(), 1u);
  EXPECT_EQ(status.Nested[0], reason);
  const TMessage second = Msg(TMessageId::LockTakenOver, "bob", TextMessage("12:00"));
  ASSERT_EQ(second.Nested.size(), 2u);
  EXPECT_TRUE(second.Nested[0].Empty());
}

TEST(Messages, CatalogNamesAndPlaceholders) {
  std::set<std::string> names;
  const std::regex placeholder("%([1-9])");
  for (int i = 0; i < kMessageCount; ++i) {
    const auto id = static_cast<TMessageId>(i);
    const std::string name = MessageName(id), german = GermanFormat(id);
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "name used twice";
    if (id != TMessageId::None) {
      EXPECT_FALSE(german.empty());
    }
    // Placeholders are numbered from %1 without gaps: a gap is a typo that
    // would leave an argument out.
    std::set<int> numbers;
    for (auto it = std::sregex_iterator(german.begin(), german.end(), placeholder); it != std::sregex_iterator(); ++it)
      numbers.insert(std::stoi((*it)[1]));
    if (!numbers.empty()) {
      EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size()));
    }
  }
}

TEST(Messages, QuestionNamesAreTheAnswerTableKeys) {
  const struct {
    const char* key;
    TMessageId id;
  } questions[] = {
      {ReleaseQuestion::kCreateOutputFolder, TMessageId::CreateOutputFolder},
      {ReleaseQuestion::kDialogDefaults, TMessageId::DialogDefaults},
      {ReleaseQuestion::kUngroupedFiles, TMessageId::UngroupedFiles},
      {ReleaseQuestion::kUploadProject, TMessageId::UploadProject},
  };
  for (const auto& q : questions) EXPECT_STREQ(MessageName(q.id), q.key);
}

TEST(Messages, ExceptionsCarryTheirMessage) {
  const TMessage locked = Msg(TMessageId::UploadLockedRefused, "/up", "bob", "12:00");
  const EUploadError upload(locked);
  EXPECT_EQ(MessageOf(upload), locked);
  EXPECT_EQ(std::string(upload.what()), GermanText(locked));

  const EReleaseError release(Msg(TMessageId::OutputFolderNotSet));
  const std::exception& asException = release;
  EXPECT_EQ(MessageOf(asException), Msg(TMessageId::OutputFolderNotSet));

  // Errors from outside the catalog reach the user as their text.
  EXPECT_EQ(MessageOf(EFileError("Datei x kann nicht geöffnet werden")),
            TextMessage("Datei x kann nicht geöffnet werden"));
  EXPECT_EQ(MessageOf(std::runtime_error("zlib: stream error")), TextMessage("zlib: stream error"));
}
