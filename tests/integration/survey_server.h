// The stand-in survey service (survey_server.py) run by a test, and a
// loopback port with nothing behind it.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "survey_fetch.h"

namespace getdss_test {

// The stand-in service: a child process that serves until its standard input
// closes; over https when given a certificate and its key.
class SurveyServer {
 public:
  explicit SurveyServer(const std::string& answerFile, const std::string& cert = "",
                        const std::string& key = "") {
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toServer[0], 0);
      dup2(fromServer[1], 1);
      for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) close(fd);
      if (cert.empty())
        execlp("python3", "python3", SURVEY_SERVER, answerFile.c_str(),
               static_cast<char*>(nullptr));
      else
        execlp("python3", "python3", SURVEY_SERVER, answerFile.c_str(), cert.c_str(), key.c_str(),
               static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    input_ = toServer[1];
    FILE* out = fdopen(fromServer[0], "r");
    if (!out || std::fscanf(out, "%d", &port_) != 1) throw std::runtime_error("no server port");
    std::fclose(out);
  }
  ~SurveyServer() {
    close(input_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SurveyServer(const SurveyServer&) = delete;
  SurveyServer& operator=(const SurveyServer&) = delete;
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int hits(const std::string& path) const {
    const auto a = getdss::fetchUrl(base() + "/hits?" + path, 5, nullptr, nullptr);
    return a.status == GETDSS_OK ? std::stoi(a.body) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
inline int closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace getdss_test
