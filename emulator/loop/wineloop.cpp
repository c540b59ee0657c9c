// wineloop.drv: a user-mode MIDI driver for Wine with the emulated drum at the
// other end of its one MIDI output and one MIDI input, both named "Bevra
// Drum". Programs reach it through Wine's own winmm, so their WinMM code runs
// as it would over a real interface (see docs/windows.md, "Trying the Windows build
// without a drum").
//
// Wine loads it as its audio driver ("loop" under HKCU\Software\Wine\Drivers,
// value Audio): the device layer asks for the four audio functions below and
// is told there are no audio devices; winmm then sends the MIDI messages to
// modMessage and midMessage. The drum's options come from the environment
// variable BEVRA_DRUM, else from the value Options under
// HKCU\Software\Bevra\Drum: the emulator's options plus "--memory DIR", the
// folder that keeps the drum's memory between programs, and "--loopback".
//
// Replies come on the link's thread through winmm's DriverCallback. Closing
// and resetting never wait for that thread: it may be inside a program's
// callback waiting for a lock the closing thread holds.
#include <windows.h>
// After windows.h:
#include <mmsystem.h>
// After mmsystem.h:
#include <mmddk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/loop/drum_link.h"

// winmm exports it for drivers; the SDK headers leave it out.
extern "C" BOOL WINAPI DriverCallback(DWORD_PTR callback, DWORD flags, HDRVR device, DWORD message,
                                      DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);

namespace {

constexpr const wchar_t* kDeviceName = L"Bevra Drum";
constexpr const char* kOptionsVariable = "BEVRA_DRUM";
constexpr const char* kOptionsKey = "Software\\Bevra\\Drum";
// The device layer picks the driver of highest priority; anything above
// "unavailable" (0) keeps this one.
constexpr int kPriorityNeutral = 2;

using Clock = std::chrono::steady_clock;

// Whom a port reports to, as given when it opened.
struct Client {
    MIDIOPENDESC desc{};
    DWORD flags = 0;

    void Notify(UINT message, DWORD_PTR param1, DWORD_PTR param2) const {
        DriverCallback(desc.dwCallback, HIWORD(flags), reinterpret_cast<HDRVR>(desc.hMidi), message,
                       desc.dwInstance, param1, param2);
    }
};

std::string ReadOptions() {
    char buffer[4096];
    const DWORD length = GetEnvironmentVariableA(kOptionsVariable, buffer, sizeof buffer);
    if (length > 0 && length < sizeof buffer)
        return std::string(buffer, length);
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_CURRENT_USER, kOptionsKey, "Options", RRF_RT_REG_SZ, nullptr, buffer,
                     &size) == ERROR_SUCCESS)
        return std::string(buffer);
    return std::string();
}

// Bytes of a short message by its status byte.
size_t ShortLength(uint8_t status) {
    if (status >= 0xF8 || status == 0xF6)
        return 1;
    if ((status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3)
        return 2;
    return 3;
}

// Preparing a header only marks it: the driver reads and writes the
// program's own memory.
DWORD Prepare(DWORD_PTR param) {
    auto* header = reinterpret_cast<MIDIHDR*>(param);
    if (header == nullptr)
        return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags | MHDR_PREPARED) & ~MHDR_DONE;
    return MMSYSERR_NOERROR;
}

DWORD Unprepare(DWORD_PTR param) {
    auto* header = reinterpret_cast<MIDIHDR*>(param);
    if (header == nullptr)
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// A device's capabilities, named after the drum, into the program's `size`
// bytes at `to`.
template <typename Caps> DWORD CopyCaps(Caps caps, DWORD_PTR to, DWORD_PTR size) {
    caps.wMid = 0xFFFF;
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    wcsncpy(caps.szPname, kDeviceName, MAXPNAMELEN - 1);
    std::memcpy(reinterpret_cast<void*>(to), &caps, std::min<size_t>(size, sizeof caps));
    return MMSYSERR_NOERROR;
}

class CDriver {
public:
    DWORD OutMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);
    DWORD InMessage(UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2);

private:
    // Starts the drum on the first port opened; false when its options fail.
    bool StartLink();
    // Replies of the drum, on the link's thread.
    void Deliver(const std::vector<uint8_t>& frame);
    void SaveMemory();
    // One direction opened or closed for the program that asked; `isOpen`
    // and `side` are that direction's.
    DWORD OpenSide(bool& isOpen, Client& side, UINT notice, DWORD_PTR param1, DWORD_PTR param2);
    DWORD CloseSide(bool& isOpen, Client& side, UINT notice);
    // Waits, `guard` held, until no input callback runs on the drum's thread:
    // none may come once stopping, resetting or closing has returned. Bounded,
    // in case a program's callback waits for a lock of the caller's.
    void AwaitCallbacks(std::unique_lock<std::mutex>& guard);

    std::mutex lock;
    // Kept for the life of the process: ending its thread could wait for a
    // program's callback.
    std::unique_ptr<Emulator::CDrumLink> link;
    bool linkFailed = false;
    bool outOpen = false;
    Client out;
    bool inOpen = false;
    bool started = false;
    Clock::time_point startTime;
    Client in;
    std::deque<MIDIHDR*> buffers;
    int callbacksUnderWay = 0;
    std::thread::id callbackThread;
    std::condition_variable callbacksDone;
};

void CDriver::AwaitCallbacks(std::unique_lock<std::mutex>& guard) {
    // A program may stop its input from inside its own callback.
    if (std::this_thread::get_id() == callbackThread)
        return;
    callbacksDone.wait_for(guard, std::chrono::seconds(2),
                           [this] { return callbacksUnderWay == 0; });
}

bool CDriver::StartLink() {
    std::lock_guard<std::mutex> guard(lock);
    if (link)
        return true;
    // Told once: programs try to open a device again and again.
    if (linkFailed)
        return false;
    Emulator::LinkOptions options;
    std::string error = Emulator::ParseLinkOptions(ReadOptions(), options);
    if (error.empty()) {
        auto made = std::make_unique<Emulator::CDrumLink>(options);
        error = made->Start([this](const std::vector<uint8_t>& frame) { Deliver(frame); });
        if (error.empty())
            link = std::move(made);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "wineloop: the drum does not start: %s\n", error.c_str());
        linkFailed = true;
    }
    return error.empty();
}

void CDriver::SaveMemory() {
    Emulator::CDrumLink* drum = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        drum = link.get();
    }
    if (drum == nullptr)
        return;
    const std::string error = drum->SaveMemory();
    if (!error.empty())
        std::fprintf(stderr, "wineloop: the drum's memory is not kept: %s\n", error.c_str());
}

void CDriver::Deliver(const std::vector<uint8_t>& frame) {
    if (frame.empty())
        return;
    Client client;
    DWORD time = 0;
    std::vector<MIDIHDR*> filled;
    DWORD_PTR packed = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!inOpen || !started)
            return;
        ++callbacksUnderWay;
        callbackThread = std::this_thread::get_id();
        client = in;
        time = DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime)
                         .count());
        if (frame[0] != 0xF0) {
            for (size_t i = 0; i < frame.size() && i < 3; ++i)
                packed |= DWORD_PTR(frame[i]) << (8 * i);
        } else {
            // A message longer than a buffer goes on in the next ones; what
            // finds no buffer is lost.
            size_t offset = 0;
            while (offset < frame.size() && !buffers.empty()) {
                MIDIHDR* header = buffers.front();
                buffers.pop_front();
                const size_t count =
                    std::min<size_t>(header->dwBufferLength, frame.size() - offset);
                std::memcpy(header->lpData, frame.data() + offset, count);
                header->dwBytesRecorded = DWORD(count);
                header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
                filled.push_back(header);
                offset += count;
            }
        }
    }
    if (frame[0] != 0xF0)
        client.Notify(MIM_DATA, packed, time);
    for (MIDIHDR* header : filled)
        client.Notify(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), time);
    std::lock_guard<std::mutex> guard(lock);
    --callbacksUnderWay;
    callbacksDone.notify_all();
}

DWORD CDriver::OpenSide(bool& isOpen, Client& side, UINT notice, DWORD_PTR param1,
                        DWORD_PTR param2) {
    if (!StartLink())
        return MMSYSERR_ERROR;
    Client client;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (isOpen)
            return MMSYSERR_ALLOCATED;
        isOpen = true;
        side.desc = *reinterpret_cast<MIDIOPENDESC*>(param1);
        side.flags = DWORD(param2);
        client = side;
    }
    client.Notify(notice, 0, 0);
    return MMSYSERR_NOERROR;
}

DWORD CDriver::CloseSide(bool& isOpen, Client& side, UINT notice) {
    Client client;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!isOpen)
            return MMSYSERR_INVALHANDLE;
        isOpen = false;
        client = side;
    }
    SaveMemory();
    client.Notify(notice, 0, 0);
    return MMSYSERR_NOERROR;
}

DWORD CDriver::OutMessage(UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2) {
    switch (message) {
    case DRVM_INIT:
    case DRVM_EXIT:
    case DRVM_ENABLE:
    case DRVM_DISABLE:
        return MMSYSERR_NOERROR;
    case MODM_GETNUMDEVS:
        return 1;
    case MODM_GETDEVCAPS: {
        MIDIOUTCAPSW caps = {};
        caps.wTechnology = MOD_MIDIPORT;
        caps.wChannelMask = 0xFFFF;
        return CopyCaps(caps, param1, param2);
    }
    case MODM_OPEN:
        return OpenSide(outOpen, out, MOM_OPEN, param1, param2);
    case MODM_CLOSE:
        return CloseSide(outOpen, out, MOM_CLOSE);
    case MODM_DATA: {
        const uint8_t status = uint8_t(param1 & 0xFF);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < ShortLength(status); ++i)
            bytes.push_back(uint8_t((param1 >> (8 * i)) & 0xFF));
        std::lock_guard<std::mutex> guard(lock);
        if (!outOpen)
            return MMSYSERR_INVALHANDLE;
        link->Receive(std::move(bytes));
        return MMSYSERR_NOERROR;
    }
    case MODM_LONGDATA: {
        auto* header = reinterpret_cast<MIDIHDR*>(param1);
        Client client;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!outOpen)
                return MMSYSERR_INVALHANDLE;
            if (header == nullptr || !(header->dwFlags & MHDR_PREPARED))
                return MIDIERR_UNPREPARED;
            const auto* data = reinterpret_cast<const uint8_t*>(header->lpData);
            link->Receive(std::vector<uint8_t>(data, data + header->dwBufferLength));
            header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            client = out;
        }
        client.Notify(MOM_DONE, param1, 0);
        return MMSYSERR_NOERROR;
    }
    case MODM_PREPARE:
        return Prepare(param1);
    case MODM_UNPREPARE:
        return Unprepare(param1);
    case MODM_RESET:
        return MMSYSERR_NOERROR;
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

DWORD CDriver::InMessage(UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2) {
    switch (message) {
    case DRVM_INIT:
    case DRVM_EXIT:
    case DRVM_ENABLE:
    case DRVM_DISABLE:
        return MMSYSERR_NOERROR;
    case MIDM_GETNUMDEVS:
        return 1;
    case MIDM_GETDEVCAPS: {
        return CopyCaps(MIDIINCAPSW{}, param1, param2);
    }
    case MIDM_OPEN:
        return OpenSide(inOpen, in, MIM_OPEN, param1, param2);
    case MIDM_CLOSE: {
        {
            std::unique_lock<std::mutex> guard(lock);
            if (inOpen && !buffers.empty())
                return MIDIERR_STILLPLAYING;
            started = false;
            AwaitCallbacks(guard);
        }
        return CloseSide(inOpen, in, MIM_CLOSE);
    }
    case MIDM_ADDBUFFER: {
        auto* header = reinterpret_cast<MIDIHDR*>(param1);
        std::lock_guard<std::mutex> guard(lock);
        if (!inOpen)
            return MMSYSERR_INVALHANDLE;
        if (header == nullptr || header->lpData == nullptr || header->dwBufferLength == 0)
            return MMSYSERR_INVALPARAM;
        if (!(header->dwFlags & MHDR_PREPARED))
            return MIDIERR_UNPREPARED;
        if (header->dwFlags & MHDR_INQUEUE)
            return MIDIERR_STILLPLAYING;
        header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
        header->dwBytesRecorded = 0;
        buffers.push_back(header);
        return MMSYSERR_NOERROR;
    }
    case MIDM_PREPARE:
        return Prepare(param1);
    case MIDM_UNPREPARE:
        return Unprepare(param1);
    case MIDM_START: {
        std::lock_guard<std::mutex> guard(lock);
        if (!inOpen)
            return MMSYSERR_INVALHANDLE;
        if (!started)
            startTime = Clock::now();
        started = true;
        return MMSYSERR_NOERROR;
    }
    case MIDM_STOP: {
        std::unique_lock<std::mutex> guard(lock);
        started = false;
        AwaitCallbacks(guard);
        return MMSYSERR_NOERROR;
    }
    case MIDM_RESET: {
        // The buffers come back before the reset returns, so that a program
        // may free them right after it.
        std::deque<MIDIHDR*> returned;
        Client client;
        {
            std::unique_lock<std::mutex> guard(lock);
            if (!inOpen)
                return MMSYSERR_INVALHANDLE;
            started = false;
            AwaitCallbacks(guard);
            returned.swap(buffers);
            for (MIDIHDR* header : returned) {
                header->dwBytesRecorded = 0;
                header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            }
            client = in;
        }
        for (MIDIHDR* header : returned)
            client.Notify(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), 0);
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

CDriver& Driver() {
    // Never destroyed: the process may end while the drum's thread runs.
    static CDriver* driver = new CDriver;
    return *driver;
}

} // namespace

extern "C" {

__declspec(dllexport) LRESULT CALLBACK DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM) {
    switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_OPEN:
    case DRV_CLOSE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_QUERYCONFIGURE:
    case DRV_CONFIGURE:
        return 1;
    case DRV_INSTALL:
    case DRV_REMOVE:
        return DRVCNF_OK;
    default:
        return 0;
    }
}

__declspec(dllexport) DWORD WINAPI
    modMessage(UINT device, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
    if (device != 0 && message != MODM_GETNUMDEVS && message < DRVM_INIT)
        return MMSYSERR_BADDEVICEID;
    return Driver().OutMessage(message, user, param1, param2);
}

__declspec(dllexport) DWORD WINAPI
    midMessage(UINT device, UINT message, DWORD_PTR user, DWORD_PTR param1, DWORD_PTR param2) {
    if (device != 0 && message != MIDM_GETNUMDEVS && message < DRVM_INIT)
        return MMSYSERR_BADDEVICEID;
    return Driver().InMessage(message, user, param1, param2);
}

// The device layer's functions: no audio endpoints at all.
__declspec(dllexport) int WINAPI GetPriority() {
    return kPriorityNeutral;
}

__declspec(dllexport) HRESULT WINAPI
    GetEndpointIDs(int, WCHAR*** ids, GUID** guids, UINT* count, UINT* defaultIndex) {
    *ids = nullptr;
    *guids = nullptr;
    *count = 0;
    *defaultIndex = 0;
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI GetAudioEndpoint(GUID*, void*, void** client) {
    if (client != nullptr)
        *client = nullptr;
    return E_NOTIMPL;
}

__declspec(dllexport) HRESULT WINAPI GetAudioSessionManager(void*, void** manager) {
    if (manager != nullptr)
        *manager = nullptr;
    return E_NOTIMPL;
}

} // extern "C"
