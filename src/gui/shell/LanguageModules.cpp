/*
 * Switches the language of the user interface at run time. A single Loaded record holds the active
 * translation module, its file and language, and a second translator for Qt's own dialog texts.
 * Load first resolves the module file, then removes whatever was installed, then reads the new
 * file into memory and installs it. If the file is missing or cannot be read, the built-in German
 * texts stay in effect. The module file name comes from the locale's abbreviation; when no file
 * matches, the first two letters are tried instead. LanguageName uses the language in effect to
 * choose between a language table's German name and the locale database's name.
 */
#include "LanguageModules.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <memory>

#include "ShellUtil.h"
#include "system/Languages.h"

namespace LanguageModules {
namespace {

// The translator reads its texts from data without copying them, so data must live as long as
// module. languageId defaults to the German primary id: 1031 & 0xFF = 7.
struct Loaded {
  std::unique_ptr<QTranslator> module;
  QByteArray data;  // the translator reads from this buffer
  QString file;
  int languageId = kGermanLocale & 0xFF;
  QString language;
  std::unique_ptr<QTranslator> qtTexts;  // Qt's own dialogs (file dialogs, ...)
};

Loaded& Current() {
  static Loaded loaded;
  return loaded;
}

QString Abbreviation(int localeId) {
  // Abbreviations longer than four characters are cut to four.
  return Q(LocaleInfo(static_cast<uint32_t>(localeId), liAbbrevLangName)).left(4);
}

QString ModuleFile(const QString& abbreviation) {
  // An empty abbreviation yields no file, rather than a lookup for "<base name>.".
  if (abbreviation.isEmpty()) return QString();
  return FindProgramResource(ProgramBaseName() + QLatin1Char('.') + abbreviation);
}

void Unload() {
  Loaded& c = Current();
  if (c.module) QCoreApplication::removeTranslator(c.module.get());
  c.module.reset();
  c.data.clear();
  c.file.clear();
  c.languageId = kGermanLocale & 0xFF;
  c.language.clear();
  if (c.qtTexts) QCoreApplication::removeTranslator(c.qtTexts.get());
  c.qtTexts.reset();
}

}  // namespace

QString ModuleFileFor(int localeId) {
  const QString abbreviation = Abbreviation(localeId);
  QString file = ModuleFile(abbreviation);
  // Example: when "ENU" has no module file, "EN" is tried.
  if (file.isEmpty() && abbreviation.size() > 2) file = ModuleFile(abbreviation.left(2));
  return file;
}

std::vector<Entry> Available() {
  std::vector<Entry> entries;
  for (uint32_t lcid : InstalledLocales()) {
    // Only the full abbreviation is tried here; ModuleFileFor also tries the two-letter form.
    const QString file = ModuleFile(Abbreviation(static_cast<int>(lcid)));
    if (file.isEmpty()) continue;
    entries.push_back({static_cast<int>(lcid), Q(LocaleInfo(lcid, liNativeLangName)), file});
  }
  return entries;
}

bool Load(int localeId) {
  const QString abbreviation = Abbreviation(localeId);
  // Returns before Unload, so the texts already in use stay installed.
  if (abbreviation.isEmpty()) return false;
  const QString file = ModuleFileFor(localeId);
  // From here on the state is reset to the built-in texts, even if the new module then fails to
  // load.
  Unload();
  Loaded& c = Current();
  if (!file.isEmpty()) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) c.data = f.readAll();
    auto translator = std::make_unique<QTranslator>();
    // A damaged module counts as missing: the built-in texts stay.
    if (!c.data.isEmpty() &&
        translator->load(reinterpret_cast<const uchar*>(c.data.constData()), static_cast<int>(c.data.size()))) {
      c.module = std::move(translator);
      c.file = file;
      // Keeps only the primary language id, for example 1033 & 0xFF = 9.
      c.languageId = localeId & 0xFF;
      c.language = Q(LocaleInfo(static_cast<uint32_t>(localeId), liIso639LangName)).toLower();
      QCoreApplication::installTranslator(c.module.get());
    } else {
      c.data.clear();
    }
  }
  // Qt's own dialogs follow: German texts for the built-in language, the
  // module's language otherwise (Qt's default texts are English).
  const QString qtLanguage = c.module ? Q(LocaleInfo(static_cast<uint32_t>(localeId), liIso639LangName))
                                      : QStringLiteral("de");
  if (qtLanguage != QStringLiteral("en") && !qtLanguage.isEmpty()) {
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + qtLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      c.qtTexts = std::move(qt);
      QCoreApplication::installTranslator(c.qtTexts.get());
    }
  }
  if (!c.module) {
    // Removing a translator alone posts no change when none was installed.
    for (QWidget* w : QApplication::topLevelWidgets()) QCoreApplication::postEvent(w, new QEvent(QEvent::LanguageChange));
  }
  return true;
}

QString LoadedFile() { return Current().file; }

int LanguageId() { return Current().languageId; }
QString LoadedLanguage() { return Current().language; }

// Delivers the queued LanguageChange events right away instead of on the next pass of the event
// loop.
void ReloadForms() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }

QString LanguageName(const std::string& code, const std::string& germanName) {
  // 7 is the primary id of the built-in German texts, as LanguageId reports it.
  if (LanguageId() == 7 || code.empty()) return QString::fromStdString(germanName);
  const QLocale::Language language = QLocale(QString::fromStdString(code).toLower()).language();
  // A code the locale database does not know falls back to the German name.
  if (language == QLocale::AnyLanguage || language == QLocale::C) return QString::fromStdString(germanName);
  return QLocale::languageToString(language);
}

QString LanguageName(int32_t primaryId) {
  const int index = LanguageTableIndexOfId(primaryId);
  // An id missing from the table gets LanguageNameOfId's name.
  if (index < 0) return QString::fromStdString(LanguageNameOfId(primaryId));
  const TLanguageEntry& entry = LanguageTable()[static_cast<size_t>(index)];
  return LanguageName(entry.code, entry.name);
}

}  // namespace LanguageModules
