/*
 * Maps each frame type to its help page name and to its concrete frame class. Types without an
 * entry in a switch fall to default, which gives an empty help name or a null frame, while ftBase
 * throws EShellError.
 */
#include "FrameFactory.h"

#include "FrameIntroduction.h"
#include "FramePlaceholder.h"
#include "Languages.h"
#include "PrjCommon.h"
#include "Prompt.h"
#include "editors/FrameDialogs.h"
#include "editors/FrameFiles.h"
#include "editors/FrameHierarchy.h"
#include "editors/FrameRegistry.h"
#include "release/FrameCreateRelease.h"
#include "release/FrameTestRelease.h"
#include "release/FrameUpload.h"
#include "release/ServerSettings.h"

// These are file names that FindHelpFile looks up. ftBase, ftModules and ftCreateSetup have no
// case and get an empty string.
QString HelpFileNameOf(TFrameType type) {
  switch (type) {
    case ftIntroduction: return QStringLiteral("default.htm");
    case ftProjectSettings: return QStringLiteral("General_Options-Project_data.html");
    case ftLanguages: return QStringLiteral("General_Options-Supported_Languages.html");
    case ftServerSettings: return QStringLiteral("General_Options-Server_Options.html");
    case ftFiles: return QStringLiteral("Files_and_Components-Files.html");
    case ftRegistry: return QStringLiteral("Files_and_Components-Registry_Data.html");
    case ftDialogs: return QStringLiteral("Dialogs-Dialogs.html");
    case ftHierarchy: return QStringLiteral("Files_and_Components-Groups.html");
    case ftCreateRelease: return QStringLiteral("Release-Produce_Server_Files.html");
    case ftUploadRelease: return QStringLiteral("Release-Upload_Server_Files.html");
    case ftTestRelease: return QStringLiteral("Release-Test Release.html");
    default: return QString();
  }
}

// Looks up the help page by the type given to the placeholder at construction.
QString TFramePlaceholder::GetHelpFileName() { return HelpFileNameOf(type_); }

// Every frame goes through TFrameBase::Create so that Init runs after construction. ftModules and
// ftCreateSetup reach default, and the caller gets nullptr rather than a page.
TFrameBase* CreateFrame(TFrameType type, QWidget* parent) {
  switch (type) {
    case ftBase:
      // ftBase has no concrete class, so asking for it is an error rather than a null result.
      throw EShellError(QStringLiteral("Abstract error"));
    case ftIntroduction:
      return TFrameBase::Create<TFrameIntroduction>(parent);
    case ftProjectSettings:
      return TFrameBase::Create<TFramePrjCommon>(parent);
    case ftLanguages:
      return TFrameBase::Create<TFrameLanguages>(parent);
    case ftServerSettings:
      return TFrameBase::Create<TFrameServerSettings>(parent);
    case ftFiles:
      return TFrameBase::Create<TFrameFiles>(parent);
    case ftHierarchy:
      return TFrameBase::Create<TFrameHierarchy>(parent);
    case ftRegistry:
      return TFrameBase::Create<TFrameRegistry>(parent);
    case ftDialogs:
      return TFrameBase::Create<TFrameDialogs2>(parent);
    case ftCreateRelease:
      return TFrameBase::Create<TFrameCreateRelease>(parent);
    case ftUploadRelease:
      return TFrameBase::Create<TFrameUpload>(parent);
    case ftTestRelease:
      return TFrameBase::Create<TFrameTestRelease>(parent);
    default:
      return nullptr;
  }
}
