#pragma once
// A loopback TCP link in front of the server that a test can cut, as a phone loses its network: Cut()
// drops every connection through it at once, and while it refuses, each new connection is taken and
// closed straight away. It runs on a thread of its own.
#include <atomic>
#include <memory>

namespace onlinetest {

class CutLink {
  public:
    explicit CutLink(int serverPort);
    ~CutLink();
    CutLink(const CutLink&) = delete;

    int Port() const;
    void Cut();
    void Refuse(bool refuse);
    // Connections taken so far, refused ones included.
    int Taken() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace onlinetest
