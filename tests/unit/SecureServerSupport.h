#pragma once
// Real servers for the FTPS, SFTP and proxy tests, each started on a free
// port of 127.0.0.1 with a configuration of its own in a test folder:
// vsftpd with a self-signed certificate (explicit or implicit TLS, anonymous
// writes only over TLS), OpenSSH's sshd as a plain process with its own
// host key, one authorised key and the internal SFTP server, and tinyproxy
// with a login, and squid with a login (it answers a wrong one with 407).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "UploadTestSupport.h"

namespace securetest {

using uploadtest::ServerProcess;
using uploadtest::WriteAll;
namespace fs = std::filesystem;

// A port that was free a moment ago, for servers that cannot pick one.
inline int FreePort() {
  int port = 0;
  const int fd = testsupport::ListenOnLoopback(port);
  if (fd >= 0) close(fd);
  return port;
}

// Waits until the port accepts connections (servers that report nothing).
inline bool Accepting(int port) {
  for (int i = 0; i < 500; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A self-signed certificate for 127.0.0.1 (cert.pem, key.pem in dir).
inline bool MakeCertificate(const fs::path& dir, const std::string& name = "cert") {
  int rc = 0;
  testsupport::Shell("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + (dir / (name + "-key.pem")).string() +
                         "' -out '" + (dir / (name + ".pem")).string() +
                         "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null",
                     &rc);
  return rc == 0;
}

// The SHA-256 fingerprint of a PEM certificate, "AB:CD:...".
inline std::string CertFingerprint(const fs::path& pem) {
  std::string out = testsupport::Shell("openssl x509 -noout -fingerprint -sha256 -in '" + pem.string() + "'");
  out = out.substr(out.find('=') + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// vsftpd serving root (its folder "pub" writable by anonymous, only over
// TLS); implicit: TLS from the first byte. A port given (non-zero) is
// used again, e.g. after a restart.
inline bool StartVsftpd(ServerProcess& server, const fs::path& dir, const fs::path& root, bool implicit, int& port) {
  if (port == 0) port = FreePort();
  const fs::path conf = dir / (implicit ? "vsftpd-implicit.conf" : "vsftpd.conf");
  WriteAll(conf, "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                     "\nbackground=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
                     "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                     "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
                     "no_anon_password=YES\nanon_root=" +
                     root.string() +
                     "\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                     "implicit_ssl=" +
                     std::string(implicit ? "YES" : "NO") + "\nrsa_cert_file=" + (dir / "cert.pem").string() +
                     "\nrsa_private_key_file=" + (dir / "cert-key.pem").string() +
                     "\npasv_enable=YES\npasv_address=127.0.0.1\nseccomp_sandbox=NO\nxferlog_enable=YES\n"
                     "log_ftp_protocol=YES\nvsftpd_log_file=" +
                     (dir / (implicit ? "vsftpd-implicit.log" : "vsftpd.log")).string() + "\n");
  const std::string shell =
      "echo starting on port " + std::to_string(port) + "; exec /usr/sbin/vsftpd '" + conf.string() + "'";
  if (!server.Start({"/bin/sh", "-c", shell}, R"(starting on port (\d+))", dir / "vsftpd.out")) return false;
  return Accepting(port);
}

// sshd as a plain process: host key hostKey, clientKey.pub authorised for
// the user running the test, internal SFTP. A port given (non-zero) is
// used again.
inline bool StartSshd(ServerProcess& server, const fs::path& dir, const fs::path& hostKey, const fs::path& clientKey,
                      int& port) {
  if (port == 0) port = FreePort();
  // Run by root, sshd wants its privilege separation folder (the package's
  // service makes it at start).
  if (geteuid() == 0) {
    std::error_code ec;
    fs::create_directories("/run/sshd", ec);
  }
  const fs::path conf = dir / "sshd.conf";
  WriteAll(conf, "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + hostKey.string() +
                     "\nAuthorizedKeysFile " + clientKey.string() +
                     ".pub\nPidFile none\nUsePAM no\n"
                     "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                     "KbdInteractiveAuthentication no\nStrictModes no\nSubsystem sftp internal-sftp\n");
  return server.Start({"/usr/sbin/sshd", "-D", "-e", "-f", conf.string()},
                      R"(Server listening on 127\.0\.0\.1 port (\d+))", dir / "sshd.log");
}

inline bool MakeSshKey(const fs::path& file, const std::string& passphrase) {
  int rc = 0;
  testsupport::Shell("ssh-keygen -q -t ed25519 -N '" + passphrase + "' -f '" + file.string() + "' </dev/null", &rc);
  return rc == 0;
}

// "SHA256:..." of a public key file, as ssh-keygen prints it.
inline std::string SshFingerprint(const fs::path& pub) {
  const std::string out = testsupport::Shell("ssh-keygen -l -E sha256 -f '" + pub.string() + "'");
  const size_t a = out.find("SHA256:");
  return a == std::string::npos ? std::string() : out.substr(a, out.find(' ', a) - a);
}

// tinyproxy asking for user and password; its log names every CONNECT.
inline bool StartTinyproxy(ServerProcess& server, const fs::path& dir, const std::string& user,
                           const std::string& password, int& port) {
  port = FreePort();
  const fs::path conf = dir / "tinyproxy.conf";
  WriteAll(conf, "Port " + std::to_string(port) +
                     "\nListen 127.0.0.1\nTimeout 60\nLogLevel Info\nMaxClients 20\n"
                     "BasicAuth " +
                     user + " " + password + "\n");
  if (!server.Start({"/usr/bin/tinyproxy", "-d", "-c", conf.string()}, R"(listening on fd \[(\d+)\])",
                    dir / "tinyproxy.log"))
    return false;
  return Accepting(port);
}

// squid as a plain process asking for user and password (basic_ncsa_auth
// and a password file), caching nothing; its access log names every
// request. Run by root it works as the user "proxy", so its folder is
// open to that user.
inline bool StartSquid(ServerProcess& server, const fs::path& dir, const std::string& user, const std::string& password,
                       int& port) {
  port = FreePort();
  const fs::path home = dir / "squid";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::all);
  fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
  int rc = 0;
  const std::string hash = testsupport::Shell("openssl passwd -apr1 '" + password + "'", &rc);
  if (rc != 0) return false;
  WriteAll(home / "passwd", user + ":" + hash);
  WriteAll(home / "squid.conf", "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " +
                                    (home / "squid.pid").string() + "\ncache_log " + (home / "cache.log").string() +
                                    "\naccess_log stdio:" + (home / "access.log").string() +
                                    "\ncache deny all\ncache_mem 4 MB\ncoredump_dir " + home.string() +
                                    "\nnetdb_filename none\npinger_enable off\nshutdown_lifetime 0 seconds\n"
                                    "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                                    (home / "passwd").string() +
                                    "\nauth_param basic children 1 startup=1 idle=1\nauth_param basic realm test\n"
                                    "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n");
  return server.Start({"/usr/sbin/squid", "-N", "-d", "1", "-f", (home / "squid.conf").string()},
                      R"(Accepting HTTP Socket connections at .*local=127\.0\.0\.1:(\d+))", home / "squid.out");
}

}  // namespace securetest
