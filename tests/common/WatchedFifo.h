// A FIFO that notes whether anything opened it for reading. A reader that opens it is let go at
// once (a writer opens and closes it, so the reader sees an empty file): a test whose code would
// block on it reports a failure instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testfifo {

class WatchedFifo {
public:
    explicit WatchedFifo(std::string path) : FPath(std::move(path))
    {
        FMade = mkfifo(FPath.c_str(), 0600) == 0;
        if (FMade) FWatcher = std::thread([this] { Watch(); });
    }
    ~WatchedFifo()
    {
        FStop = true;
        if (FWatcher.joinable()) FWatcher.join();
        if (FMade) unlink(FPath.c_str());
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    bool Made() const { return FMade; }
    bool Opened() const { return FOpened; }
    const std::string& Path() const { return FPath; }
    // The path with every "/" written as the HTML entity "&#47;", as a file name can hold it.
    std::string EntityPath() const
    {
        std::string s;
        for (char c : FPath) s += c == '/' ? std::string("&#47;") : std::string(1, c);
        return s;
    }

private:
    void Watch()
    {
        while (!FStop) {
            // Succeeds only while a reader has the FIFO open (or waits in its open).
            const int fd = open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                FOpened = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string FPath;
    bool FMade = false;
    std::atomic<bool> FStop{false}, FOpened{false};
    std::thread FWatcher;
};

}  // namespace testfifo
