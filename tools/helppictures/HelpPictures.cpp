// helppictures: renders every page and dialog that has a help page, with the
// example project, in German and English, and saves the pictures the help
// pages embed:
//
//   helppictures --project examples/demo/Demo.xml --home examples/home HELPDIR
//                [--layout LAYOUTDIR]
//
// writes HELPDIR/pictures/<name>.png (German) and HELPDIR/en/pictures/<name>.png
// (English). With --layout, the whole window on every page once more at a
// small screen's 800x600 and maximised on a large one (1600x1000), pages
// shown first at the small size: LAYOUTDIR/<de|en>/<name>-<size>.png, for
// looking at how the pages follow the window (not part of the help).
// Runs without a display (offscreen). Exits 1 and names the picture when a
// page or dialog cannot be rendered, so that a build never ships help with
// missing or empty pictures.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <QTreeWidget>
#include <exception>
#include <functional>

#include "editors/FileProperties.h"
#include "editors/FrameFiles.h"
#include "editors/FrameHierarchy.h"
#include "editors/FrameRegistry.h"
#include "model/NorvexUpdScript.h"
#include "persistence/AdminConfig.h"
#include "AdminCommandLine.h"
#include "WindowStartOf.h"
#include "shell/FrameBase.h"
#include "dialogs/ImportBasePath.h"
#include "shell/LanguageModules.h"
#include "shell/MainWindow.h"
#include "shell/Navigation.h"
#include "shell/Prompt.h"
#include "shell/ShellUtil.h"
#include "system/SysUtils.h"

namespace {

// The help panel under a page and the help window are about this wide;
// wider pictures are scaled down to it.
constexpr int kPictureWidth = 620;
constexpr int kEnglish = 1033;

QTextStream& Err() {
  static QTextStream s(stderr);
  return s;
}

void Settle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 20);
  while (t.elapsed() < ms);
}

// Waits until `ready` holds (the file system model fills its lists in a
// thread); gives up quietly after a generous time.
void SettleUntil(const std::function<bool()>& ready) {
  QElapsedTimer t;
  t.start();
  while (!ready() && t.elapsed() < 10000) Settle(20);
  Settle(50);
}

class Renderer {
 public:
  Renderer(const QString& helpDir, const QString& project) : helpDir_(helpDir), project_(project) {}

  int failures() const { return failures_; }

  void Save(const QString& language, const QString& name, const QPixmap& grabbed) {
    const QString folder = language == QStringLiteral("de") ? helpDir_ + QStringLiteral("/pictures")
                                                            : helpDir_ + QLatin1Char('/') + language + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    QImage image = grabbed.toImage();
    if (image.isNull() || image.width() < 50 || image.height() < 50 || Uniform(image)) {
      Fail(language, name, QStringLiteral("the picture is empty"));
      return;
    }
    if (image.width() > kPictureWidth)
      image = image.scaledToWidth(kPictureWidth, Qt::SmoothTransformation);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(file, "PNG")) {
      Fail(language, name, QStringLiteral("cannot write ") + file);
      return;
    }
    ++written_;
  }

  void Fail(const QString& language, const QString& name, const QString& why) {
    Err() << "helppictures: " << language << "/" << name << ": " << why << Qt::endl;
    ++failures_;
  }

  int written() const { return written_; }

  // A picture at its own size, for the layout check.
  void SaveLayout(const QString& folder, const QString& language, const QString& name, const QPixmap& grabbed) {
    const QString dir = folder + QLatin1Char('/') + language;
    QDir().mkpath(dir);
    const QImage image = grabbed.toImage();
    if (image.isNull() || Uniform(image)) {
      Fail(language, name, QStringLiteral("the picture is empty"));
      return;
    }
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(file, "PNG")) {
      Fail(language, name, QStringLiteral("cannot write ") + file);
      return;
    }
    ++written_;
  }

 private:
  static bool Uniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3)
        if (image.pixel(x, y) != first) return false;
    return true;
  }

  QString helpDir_;
  QString project_;
  int failures_ = 0;
  int written_ = 0;
};

// A page of the main window: opened through the navigation as a user
// would, checked to be the expected page bound to a program, and grabbed
// without its help panel.
struct PageShot {
  const char* name;
  TFrameType type;
  std::function<void(TfrmMain&, TFrameBase*)> prepare;
};

// shoot: what is saved of a prepared page; by default the page without its
// help panel, for the help.
using TShoot = std::function<void(const char* name, TFrameBase* frame)>;

void RenderPages(TfrmMain& window, Renderer& out, const QString& language, const QString& payload,
                 const TShoot& shoot = {}) {
  const std::vector<PageShot> pages = {
      {"project", ftProjectSettings, nullptr},
      {"languages", ftLanguages, nullptr},
      {"server", ftServerSettings, nullptr},
      {"files", ftFiles,
       [payload](TfrmMain&, TFrameBase* frame) {
         auto* files = static_cast<TFrameFiles*>(frame);
         // The example's payload in the source browser, its program folder
         // in the target tree.
         if (auto* model = qobject_cast<QFileSystemModel*>(files->TreeViewSource()->model())) {
           // Rooted at the example, not at this machine's file system.
           files->TreeViewSource()->setRootIndex(model->index(QFileInfo(payload).absolutePath()));
           const QModelIndex index = model->index(payload);
           files->TreeViewSource()->setCurrentIndex(index);
           files->TreeViewSource()->scrollTo(index);
           SettleUntil([files] {
             return files->ListViewSource()->model() &&
                    files->ListViewSource()->model()->rowCount(files->ListViewSource()->rootIndex()) > 0;
           });
         }
         if (TTargetNode* app = files->Tree().AddRoot()->ChildByDir(adApplication)) files->SelectNode(app);
       }},
      {"registry", ftRegistry,
       [](TfrmMain&, TFrameBase* frame) {
         auto* registry = static_cast<TFrameRegistry*>(frame);
         for (QTreeWidgetItemIterator it(registry->TreeViewDest()); *it; ++it) {
           registry->TreeViewDest()->setCurrentItem(*it);
           if (registry->ListViewDest()->topLevelItemCount() > 0) break;
         }
       }},
      {"groups", ftHierarchy,
       [](TfrmMain&, TFrameBase* frame) {
         auto* groups = static_cast<TFrameHierarchy*>(frame);
         QTreeWidgetItem* program = groups->TreeViewHierarchy()->topLevelItem(0);
         if (program && program->childCount() > 0) groups->TreeViewHierarchy()->setCurrentItem(program->child(0));
       }},
      {"dialogs", ftDialogs, nullptr},
      {"create", ftCreateRelease, nullptr},
      {"upload", ftUploadRelease, nullptr},
      {"test", ftTestRelease, nullptr},
  };
  for (const PageShot& page : pages) {
    try {
      window.OpenPageOfType(page.type);
      Settle();
      TFrameBase* frame = window.ShownFrame();
      if (!frame || frame->FrameType() != page.type) {
        out.Fail(language, page.name, QStringLiteral("the page does not open"));
        continue;
      }
      if (!frame->Proggi()) {
        out.Fail(language, page.name, QStringLiteral("the page shows no program"));
        continue;
      }
      if (page.prepare) page.prepare(window, frame);
      if (shoot) {
        Settle();
        shoot(page.name, frame);
        continue;
      }
      frame->SetHelpVisible(false);
      Settle();
      out.Save(language, page.name, frame->grab());
      frame->SetHelpVisible(true);
    } catch (const std::exception& e) {
      out.Fail(language, page.name, QString::fromUtf8(e.what()));
    }
  }
}

// A dialog shown through the window's own command: the prompt hook gets it
// before it would run modally.
void GrabDialog(Renderer& out, const QString& language, const char* name, const std::function<void()>& open) {
  bool seen = false;
  Prompt::SetDialogHook([&](QDialog* dialog) {
    seen = true;
    dialog->show();
    Settle();
    out.Save(language, name, dialog->grab());
    dialog->reject();
  });
  try {
    open();
  } catch (const std::exception& e) {
    out.Fail(language, name, QString::fromUtf8(e.what()));
    seen = true;
  }
  Prompt::SetDialogHook(nullptr);
  if (!seen) out.Fail(language, name, QStringLiteral("the dialog did not open"));
}

void GrabShown(Renderer& out, const QString& language, const char* name, QDialog& dialog) {
  dialog.show();
  Settle();
  out.Save(language, name, dialog.grab());
  dialog.reject();
}

void RenderDialogs(TfrmMain& window, Renderer& out, const QString& language) {
  GrabDialog(out, language, "vendor", [&] { window.ShowVendorSettings(); });
  GrabDialog(out, language, "preferences", [&] { window.ShowPreferences(); });
  TProgram* program = window.CurrentProgram();
  if (!program || program->Files()->Count() < 2) {
    out.Fail(language, "fileprops", QStringLiteral("the example program has no files"));
    return;
  }
  {
    TFormFileProperties dialog(&window);
    dialog.Load({program->Files()->Items(0)}, "{app}\\");
    GrabShown(out, language, "fileprops", dialog);
  }
  {
    TFormFolderProperties dialog(&window);
    dialog.SetProgram(program);
    dialog.SetSubPath(QString());
    dialog.SetAbstractDir(adApplication);
    GrabShown(out, language, "folderprops", dialog);
  }
  {
    // The value dialog of the registry page, on the example's first value.
    window.OpenPageOfType(ftRegistry);
    Settle();
    auto* registry = qobject_cast<TFrameRegistry*>(window.ShownFrame());
    // The first key that holds values.
    if (registry) {
      for (QTreeWidgetItemIterator it(registry->TreeViewDest()); *it; ++it) {
        registry->TreeViewDest()->setCurrentItem(*it);
        if (registry->ListViewDest()->topLevelItemCount() > 0) break;
      }
    }
    Settle();
    if (!registry || registry->ListViewDest()->topLevelItemCount() == 0) {
      out.Fail(language, "registryvalue", QStringLiteral("the example program has no registry value"));
    } else {
      registry->ListViewDest()->clearSelection();
      registry->ListViewDest()->topLevelItem(0)->setSelected(true);
      GrabDialog(out, language, "registryvalue", [registry] { registry->MenuDestListViewPropertiesClick(); });
    }
  }
  {
    TfrmImportBasePath dialog(&window);
    dialog.SetPathMode(program->BasePathType());
    dialog.SetPathValue(Q(program->BasePath()));
    dialog.Activate();
    GrabShown(out, language, "basepath", dialog);
  }
}

int Usage() {
  Err() << "Usage: helppictures --project PROJECT --home EXAMPLEHOME [--module ENGLISH_MODULE] [--layout LAYOUTDIR] "
           "HELPDIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // No display needed; a larger virtual screen than the default gives the
  // pages the room a desktop would.
  QTemporaryDir scratch;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", scratch.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    QFile config(scratch.filePath(QStringLiteral("screen.json")));
    if (config.open(QIODevice::WriteOnly)) {
      config.write(R"({"screens": [{"name": "help", "x": 0, "y": 0, "width": 1280, "height": 1024,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      config.close();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  // The offscreen platform warns about every window that sizes itself.
  static QtMessageHandler previous = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    if (previous) previous(type, context, message);
  });
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments();
  args.removeFirst();
  QString project, exampleHome, module, helpDir, layoutDir;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QStringLiteral("--project") && i + 1 < args.size()) project = args[++i];
    else if (a == QStringLiteral("--home") && i + 1 < args.size()) exampleHome = args[++i];
    else if (a == QStringLiteral("--module") && i + 1 < args.size()) module = args[++i];
    else if (a == QStringLiteral("--layout") && i + 1 < args.size())
      layoutDir = QFileInfo(args[++i]).absoluteFilePath();
    else if (!a.startsWith(QStringLiteral("--")) && helpDir.isEmpty()) helpDir = a;
    else return Usage();
  }
  if (project.isEmpty() || exampleHome.isEmpty() || helpDir.isEmpty()) return Usage();
  project = QFileInfo(project).absoluteFilePath();
  if (!QFileInfo(project).isFile()) {
    Err() << "helppictures: no project " << project << Qt::endl;
    return 1;
  }
  if (module.isEmpty()) module = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("NorvexAdmin.ENU"));
  if (!QFileInfo(module).isFile()) {
    Err() << "helppictures: no English module " << module << Qt::endl;
    return 1;
  }

  // A private program folder: the example's settings and vendor profile,
  // and the English module under this program's name.
  QDir home(scratch.filePath(QStringLiteral("home")));
  home.mkpath(QStringLiteral("."));
  qputenv("NORVEX_HOME", home.path().toUtf8());
  // The example's registry, not this machine's, and no Wine prefix: the
  // pictures are the same on every machine.
  qputenv("NORVEX_REGISTRY", QDir(exampleHome).absoluteFilePath(QStringLiteral("registry.reg")).toUtf8());
  qputenv("WINEPREFIX", scratch.filePath(QStringLiteral("no-wine")).toUtf8());
  // The settings file carries this program's name.
  QFile::copy(QDir(exampleHome).filePath(QStringLiteral("NorvexAdmin.xml")), Q(DefaultSettingsFileName()));
  QFile::copy(QDir(exampleHome).filePath(QStringLiteral("Vendor.xml")), home.filePath(QStringLiteral("Vendor.xml")));
  QFile::copy(module, home.filePath(ProgramBaseName() + QStringLiteral(".ENU")));

  // Questions get their default answer; errors are failures.
  Renderer out(QDir(helpDir).absolutePath(), project);
  QString language = QStringLiteral("de");
  Prompt::SetHook([&](const Prompt::Request& r) {
    if (r.kind == Prompt::Kind::Error) out.Fail(language, QStringLiteral("message"), r.text);
    Prompt::Reply reply;
    const bool message = r.kind == Prompt::Kind::Information || r.kind == Prompt::Kind::Error ||
                         r.kind == Prompt::Kind::Warning;
    reply.button = message ? QMessageBox::Ok : QMessageBox::Cancel;
    return reply;
  });

  LanguageModules::Load(kGermanLocale);
  TAdminConfiguration settings;
  {
    // Opened in place and never saved: its payload paths are relative to it.
    TfrmMain window(settings, WindowStartOf(ParseAdminCommandLine({"NorvexAdmin", S(project)})));
    window.SplashTimer();
    window.show();
    Settle(200);  // the first showing maximises the window
    if (!window.CurrentProgram()) {
      Err() << "helppictures: the example project shows no program" << Qt::endl;
      return 1;
    }
    const QString payload = QFileInfo(project).absolutePath() + QStringLiteral("/payload");
    for (int locale : {kGermanLocale, kEnglish}) {
      language = locale == kGermanLocale ? QStringLiteral("de") : QStringLiteral("en");
      window.SwitchLanguage(locale);
      Settle(100);
      if (locale == kEnglish && LanguageModules::LoadedFile().isEmpty()) {
        out.Fail(language, QStringLiteral("*"), QStringLiteral("the English module did not load"));
        break;
      }
      // The main window as it starts: the introduction of the first group.
      // Small, so that it stays readable in the help panel.
      window.showNormal();
      window.resize(780, 560);
      window.Navigation()->setFocus();
      Settle(100);
      out.Save(language, QStringLiteral("main"), window.grab());
      window.resize(960, 720);
      Settle(100);
      RenderPages(window, out, language, payload);
      RenderDialogs(window, out, language);
    }
    // The layout check: each language's pages are made anew by the switch
    // and first shown in the small window, then the window grows.
    for (int locale : layoutDir.isEmpty() ? std::vector<int>{} : std::vector<int>{kGermanLocale, kEnglish}) {
      language = locale == kGermanLocale ? QStringLiteral("de") : QStringLiteral("en");
      window.SwitchLanguage(locale);
      window.showNormal();
      for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
        window.resize(size);
        Settle(100);
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        RenderPages(window, out, language, payload, [&](const char* name, TFrameBase*) {
          out.SaveLayout(layoutDir, language, QLatin1String(name) + suffix, window.grab());
        });
      }
    }
    window.hide();
  }
  Prompt::SetHook(nullptr);
  if (out.failures() > 0) {
    Err() << "helppictures: " << out.failures() << " picture(s) could not be rendered" << Qt::endl;
    return 1;
  }
  QTextStream(stdout) << "helppictures: " << out.written() << " pictures in " << QDir(helpDir).absolutePath() << Qt::endl;
  return 0;
}
