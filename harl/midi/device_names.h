#pragma once
// Product names of MIDI devices as the service layer reports them: stable from
// run to run and distinct within one list.
#include <string>
#include <vector>
#include <wx/string.h>

namespace Harl::MIDI {

// Clients of this program on the MIDI service; their ports are never listed.
extern const char* const kClientNameIn;
extern const char* const kClientNameOut;
extern const char* const kClientNameDevices;

struct DeviceName {
    unsigned serviceIndex; // the port's index on the service
    std::string name;      // the product name that the layer reports
};

// Removes the trailing " client:port" numbers that ALSA adds to a port name;
// they change from run to run and on re-plugging.
std::string StripClientPortNumbers(const std::string& name);

// Removes the " N" that RtMidi's WinMM backend adds to a device's name, N
// being the device's index: it shifts when devices come and go.
std::string StripDeviceIndex(const std::string& name, unsigned index);

// What a service adds to its port names that does not belong to the device.
enum class NameSuffix {
    kNone,
    kClientPort,  // ALSA's " client:port"
    kDeviceIndex, // WinMM's " index" (RtMidi's)
};

// True for the ports of this program's own clients.
bool IsOwnPort(const std::string& name);

// Builds the device list from the names that the service reports, in service
// order: own ports left out, the service's suffix stripped, and a second and
// further device of one name told apart by " #2", " #3", ...
std::vector<DeviceName> MakeDeviceNames(const std::vector<std::string>& serviceNames,
                                        NameSuffix suffix);

// The two directions of the service's device lists.
enum class Direction { kIn, kOut };

// Product names of the service's devices of one direction, in index order.
std::vector<wxString> GetDeviceNames(Direction direction);
// Lowest index whose product name equals name exactly (letter case
// included); -1 when there is none.
int FindDevice(Direction direction, const wxString& name);

inline std::vector<wxString> GetInputNames() {
    return GetDeviceNames(Direction::kIn);
}
inline std::vector<wxString> GetOutputNames() {
    return GetDeviceNames(Direction::kOut);
}
inline int FindInputDevice(const wxString& name) {
    return FindDevice(Direction::kIn, name);
}
inline int FindOutputDevice(const wxString& name) {
    return FindDevice(Direction::kOut, name);
}

} // namespace Harl::MIDI
