#pragma once
// Everything the core tells the user (status and log lines, questions,
// errors) is a message id with its arguments. The German text stands once,
// in the catalog (Messages.cpp), with numbered placeholders %1..%9; the
// console prints GermanText(), the user interface looks the id up in its
// language module and fills in the same arguments.
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

enum class TMessageId {
  None,  // no text: clears a status line
  Text,  // a text from outside (a server's reply, the system's error text)

  // Release creation
  ProjectNotFound,
  NoFilesInProject,
  CheckingFile,
  FilesNotFound,
  FilesNotRegular,
  OutputFolderNotSet,
  CreateOutputFolder,  // question
  FolderNotCreated,
  DialogDefaults,  // question
  CheckingFiles,
  VendorDataKept,
  UserCancelled,
  CreatingServerFiles,
  UngroupedFiles,  // question
  SavingScriptFile,
  CopyingScriptFile,
  ReleaseSummary,
  SameServerFile,
  ComputingChecksum,
  Compressing,
  ElapsedSeconds,
  CompressionFailed,
  CreatingDialogs,
  FileNotDeleted,
  FileNotCreated,
  UploadProject,  // question
  ProgramNameNotAFolder,
  ProgramNameTwice,
  DialogServerNameTwice,

  // Upload engine
  SaveBeforeUpload,  // question
  ProjectNotSaved,
  RecreateBeforeUpload,  // question
  ChecksumDiffers,
  FileDateDiffers,
  FileSizeDiffers,
  CompressedFileDiffers,
  SavingControlFile,
  ControlFileNotSaved,
  NoUpdateAddress,
  UploadMethodHttp,
  UploadMethodFtp,
  UploadMethodFtps,
  UploadMethodSftp,
  UploadMethodNetwork,
  MethodHttp,
  MethodFtp,
  MethodNetwork,
  MethodUnknown,
  FilesTotal,
  FilesUploaded,
  FilesCurrent,
  ControlFilesCounted,
  ControlFileUploaded,
  UploadingDialogs,
  CheckingChecksum,
  UnknownUploadMethod,
  DeleteProject,  // question
  DeleteOnlyHttp,
  SharedServerNames,
  UploadSpeed,
  DownloadSpeed,

  // FTP
  NoTargetAddress,
  Disconnecting,
  TargetHost,
  LoggingOn,
  LoginFailed,
  FolderCreatedFtp,
  ChangingFolder,
  UploadingAllInto,
  LookingForControlFile,
  ControlFileMissing,
  ControlFileFound,
  DownloadingControlFile,
  ComparingControlFile,
  ControlFileDamaged,
  ControlFileRead,
  OldControlFileDeleted,
  OldControlFileStaysFtp,
  FileCurrentNoUpload,
  LockNotCreated,
  LockTakenOver,
  UploadLocked,  // question
  UploadLockedRefused,
  LockNotRemoved,
  UploadingFtp,
  LoggedOff,
  LoggingOff,
  ConnectingTo,
  ConnectedFtp,
  DisconnectedFtp,
  NotConnected,
  CannotTestConnection,
  FtpStatus,
  ConnectionTestOk,
  ConnectionTestFailed,
  ProxyUsed,
  UnknownHostKey,  // question
  HostKeyRefused,
  CertificateRefused,

  // HTTP
  TimeoutStatus,
  TimeoutError,
  LogonUser,
  ServerLoginFailed,
  UploadFailed,
  DeleteFailed,
  UploadingHttp,
  UploadFileLog,
  FileCurrentOnServer,
  ReinitialisingControlFile,
  UpdatingControlFileOnServer,
  ScriptInitialisationFailed,
  ProjectDeleted,
  Connecting,
  ConnectedHttp,
  LookingUpHost,
  HostFound,
  LocationChanged,
  ErrorPrefixed,

  // Folder
  CreatingFolder,
  OldControlFileStays,
  CopyingFrom,
  CopyFailed,
  DeletingFile,
  FilesDeleted,

  // Object storage (S3)
  UploadMethodS3,
  MethodS3,
  S3Target,
  S3AddressInvalid,
  S3EndpointMissing,
  S3EndpointInvalid,
  S3CredentialsMissing,
  S3ClearTextEndpoint,
  S3ConnectionFailed,
  S3SignatureRefused,
  S3AccessKeyUnknown,
  S3AccessDenied,
  S3NoSuchBucket,
  S3RequestFailed,
  S3ReplyInvalid,
  S3FileUnreadable,
  S3FileTooLarge,
  S3Listing,
  S3FileStored,
  S3AbortedUploads,
  S3AbortFailed,
  S3ControlFileStays,
  S3ProxyLoginFailed,
  S3CertificateUntrusted,

  // Trusted state
  TrustUntested,
  TrustTesting,
  TrustNotConfirmed,
  TrustConfirmed,
  TrustCheckFailed,
  TrustProxy,

  Count_  // not a message
};

constexpr int kMessageCount = static_cast<int>(TMessageId::Count_);

struct TMessage {
  TMessageId Id = TMessageId::None;
  // The arguments as German text.
  std::vector<std::string> Args;
  // Arguments that are messages themselves (the reason inside a question),
  // by position, so that a user interface can show them in its language
  // too; an empty one (or none at that position): Args holds a plain text.
  std::vector<TMessage> Nested;

  bool Empty() const { return Id == TMessageId::None; }
  friend bool operator==(const TMessage&, const TMessage&) = default;
};

// The catalog: the German format text ("Komprimiere %1") and the id's name
// ("Compressing"), which also names a question in the unattended answer
// table and disambiguates the entry in the language modules.
const char* GermanFormat(TMessageId id);
const char* MessageName(TMessageId id);
// %1..%9 in format replaced by args (one pass: an argument is never
// scanned again); a placeholder without an argument stays as it is.
std::string FillMessage(std::string_view format, const std::vector<std::string>& args);
std::string GermanText(const TMessage& message);

namespace messages_detail {
inline void Add(TMessage& m, std::string s) { m.Args.push_back(std::move(s)); }
inline void Add(TMessage& m, const char* s) { m.Args.push_back(s ? std::string(s) : std::string()); }
inline void Add(TMessage& m, std::string_view s) { m.Args.emplace_back(s); }
inline void Add(TMessage& m, const TMessage& nested) {
  m.Nested.resize(m.Args.size());
  m.Nested.push_back(nested);
  m.Args.push_back(GermanText(nested));
}
template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
void Add(TMessage& m, T n) {
  m.Args.push_back(std::to_string(n));
}
}  // namespace messages_detail

// Msg(TMessageId::Compressing, name): the arguments as texts, numbers in
// plain decimal, messages as nested messages.
template <class... A>
TMessage Msg(TMessageId id, A&&... args) {
  TMessage m{id, {}, {}};
  (messages_detail::Add(m, std::forward<A>(args)), ...);
  return m;
}
// A text that has no id (a server's reply, an error from outside).
inline TMessage TextMessage(std::string text) { return TMessage{TMessageId::Text, {std::move(text)}, {}}; }

// An error whose text is a message of the catalog; what() is the German
// text. The user interface shows Message() in its language.
class EMessageError : public std::runtime_error {
 public:
  explicit EMessageError(TMessage message) : std::runtime_error(GermanText(message)), message_(std::move(message)) {}
  // A text from outside the catalog.
  explicit EMessageError(const std::string& text) : EMessageError(TextMessage(text)) {}
  explicit EMessageError(const char* text) : EMessageError(TextMessage(text)) {}
  const TMessage& Message() const { return message_; }

 private:
  TMessage message_;
};

// The message an exception carries; any other exception's what() as a text.
TMessage MessageOf(const std::exception& e);
