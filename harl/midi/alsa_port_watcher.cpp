/*
 * Watches the ALSA sequencer for ports that appear, vanish or change, and calls a function when
 * that happens. Open subscribes a private port to the system's announcements and starts a thread,
 * which sleeps in poll on both the sequencer and a pipe. The pipe exists to wake that thread for
 * the end: the destructor writes to it, joins the thread and only then closes what the thread was
 * using.
 */
#include "harl/midi/device_names.h"
#include "harl/midi/service_watchers.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Harl::MIDI {

namespace {

class CAlsaPortWatcher : public IPortWatcher {
public:
    explicit CAlsaPortWatcher(std::function<void()> changed_) : changed(std::move(changed_)) {}
    ~CAlsaPortWatcher() override {
        if (thread.joinable()) {
            const char stop = 0;
            (void)!write(stopPipe[1], &stop, 1);
            thread.join();
        }
        // Open can fail at any of its steps, so only what was really obtained is closed.
        for (int fd : stopPipe)
            if (fd >= 0)
                close(fd);
        if (seq != nullptr)
            snd_seq_close(seq);
    }

    bool Open() {
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
            seq = nullptr;
            return false;
        }
        snd_seq_set_client_name(seq, kClientNameDevices);
        // Written to by the announcements only: not offered to anyone else.
        const int port = snd_seq_create_simple_port(
            seq, "watch", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
            SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM,
                                             SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
            return false;
        if (pipe(stopPipe) != 0) {
            stopPipe[0] = stopPipe[1] = -1;
            return false;
        }
        thread = std::thread([this] { Run(); });
        return true;
    }

private:
    void Run() {
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        // One slot more than the sequencer needs: the last, at index count, watches the reading
        // end of the stop pipe.
        std::vector<pollfd> fds(size_t(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), unsigned(count), POLLIN);
        fds[size_t(count)] = {stopPipe[0], POLLIN, 0};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[size_t(count)].revents != 0)
                return;
            bool portsChanged = false;
            snd_seq_event_t* event = nullptr;
            // The sequencer is in non-blocking mode, so a negative result ends the loop when
            // nothing is left to read. Draining it first turns a burst of announcements into one
            // call.
            while (snd_seq_event_input(seq, &event) >= 0 && event != nullptr) {
                if (event->type == SND_SEQ_EVENT_PORT_START ||
                    event->type == SND_SEQ_EVENT_PORT_EXIT ||
                    event->type == SND_SEQ_EVENT_PORT_CHANGE)
                    portsChanged = true;
            }
            // Runs on the watcher's own thread, so the function must not destroy the watcher: the
            // destructor would join the thread it runs on.
            if (portsChanged)
                changed();
        }
    }

    std::function<void()> changed;
    snd_seq_t* seq = nullptr;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
};

} // namespace

std::unique_ptr<IPortWatcher> WatchAlsaPorts(std::function<void()> changed) {
    auto watcher = std::make_unique<CAlsaPortWatcher>(std::move(changed));
    if (!watcher->Open())
        return nullptr;
    return watcher;
}

} // namespace Harl::MIDI
