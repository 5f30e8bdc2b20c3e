#pragma once
// Where uploads wait and how they go live.
//
//   ROOT/NAME                       the published release of project NAME:
//                                   what update clients read
//   ROOT/.staging/SESSION/NAME      the files one session uploaded for NAME
//   ROOT/.staging/.incoming         upload bodies still arriving
//   ROOT/.staging/.publish/NAME     NAME's next release being put together
//   ROOT/.norvexsvr/NAME.txt        program name and unique id of NAME
//
// A reload publishes the files of the session that asks, nobody else's: a
// project's next release is built beside the published one (the unchanged
// files hard-linked, the staged ones moved in) and swapped with it in one
// rename, so a client sees either the old release or the new one. A server
// stopped at any point recovers at start: a release that was complete but
// not yet in place goes live, everything else staged is dropped, since no
// session outlives the server.
//
// Not thread-safe: the caller serialises every call.

#include <filesystem>
#include <string>

class TReleaseStore {
 public:
  explicit TReleaseStore(std::filesystem::path root) : root_(std::move(root)) {}

  void Recover();

  // A new, unused file name for an upload body.
  std::filesystem::path NewIncoming() const;
  // Moves an upload body into the session's staging for the project.
  bool Stage(const std::string& session, const std::string& project, const std::filesystem::path& body,
             const std::string& name, const std::string& programName, const std::string& programId);
  // The copy a checksum check compares: the session's staged one, else the
  // published one.
  std::filesystem::path CurrentFile(const std::string& session, const std::string& project,
                                    const std::string& name) const;
  // Publishes what the session staged; false when a release could not be
  // put in place (the published one then stays as it was).
  bool Publish(const std::string& session);
  // Drops what the session staged.
  void Discard(const std::string& session);

  // The project folder for a program name: its safe name, else the one
  // whose recorded program name it is; empty when there is none.
  std::string FindProject(const std::string& program) const;
  bool DeleteProject(const std::string& project);
  int PublishedProjects() const;

 private:
  std::filesystem::path Staging() const { return root_ / ".staging"; }
  std::filesystem::path Meta() const { return root_ / ".norvexsvr"; }
  bool PublishProject(const std::filesystem::path& staged, const std::string& project);

  std::filesystem::path root_;
};

// A name from a request that may become one path component below the
// storage root: not empty, no separators, no control characters, not
// starting with ".", at most 200 bytes.
bool IsSafeComponent(const std::string& name);

// 24 random hexadecimal digits (file and session folder names).
std::string RandomHex();
