/*
 * Turns the port names of a MIDI service into names that stay the same between runs, and finds
 * devices by name. MakeDeviceNames does the cleaning: it leaves out the program's own ports,
 * strips the numbers a service adds and tells equal names apart. GetDeviceNames and FindDevice
 * work on what the current service reports, and the positions they use are that service's indexes.
 */
#include "harl/midi/device_names.h"
#include "harl/midi/midi_service.h"

#include <cctype>
#include <map>

namespace Harl::MIDI {

const char* const kClientNameIn = "Bevra Manager In";
const char* const kClientNameOut = "Bevra Manager Out";
const char* const kClientNameDevices = "Bevra Manager Devices";

namespace {

// Moves back over a run of digits that ends before end; returns its start.
size_t DigitsStart(const std::string& text, size_t end) {
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    return start;
}

} // namespace

std::string StripClientPortNumbers(const std::string& name) {
    // "<client>:<port> 20:0"
    const size_t portStart = DigitsStart(name, name.size());
    // No digits at the end, nothing but digits, or no colon before them: the name has no such
    // suffix and is returned whole.
    if (portStart == name.size() || portStart == 0 || name[portStart - 1] != ':')
        return name;
    const size_t clientStart = DigitsStart(name, portStart - 1);
    if (clientStart == portStart - 1 || clientStart == 0 || name[clientStart - 1] != ' ')
        return name;
    // For "Synth 20:0", portStart is 9 and clientStart is 6; the space before it goes too, which
    // leaves the first 5 characters, "Synth".
    return name.substr(0, clientStart - 1);
}

std::string StripDeviceIndex(const std::string& name, unsigned index) {
    const std::string suffix = " " + std::to_string(index);
    // A name that is nothing but the suffix is kept, as it would become empty. With index 1, "Pad
    // 1" becomes "Pad" but "Pad 2" stays.
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return name;
    return name.substr(0, name.size() - suffix.size());
}

bool IsOwnPort(const std::string& name) {
    for (const char* client : {kClientNameIn, kClientNameOut, kClientNameDevices}) {
        // JACK numbers a second client of the same name "<name>-01".
        const std::string prefix = client;
        // The character after the prefix must end the client's name, or a foreign client whose
        // longer name merely starts the same would be hidden.
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() &&
            (name[prefix.size()] == ':' || name[prefix.size()] == '-'))
            return true;
    }
    return false;
}

std::vector<DeviceName> MakeDeviceNames(const std::vector<std::string>& serviceNames,
                                        NameSuffix suffix) {
    std::vector<DeviceName> devices;
    std::map<std::string, unsigned> seen;
    for (unsigned index = 0; index < serviceNames.size(); ++index) {
        // Skipped ports still advance index, so with an own port at 0 the first device listed has
        // serviceIndex 1.
        if (IsOwnPort(serviceNames[index]))
            continue;
        std::string name = serviceNames[index];
        if (suffix == NameSuffix::kClientPort)
            name = StripClientPortNumbers(name);
        else if (suffix == NameSuffix::kDeviceIndex)
            name = StripDeviceIndex(name, index);
        // Counted after stripping, because two devices of one model may differ only in the numbers
        // just removed.
        const unsigned count = ++seen[name];
        if (count > 1)
            name += " #" + std::to_string(count);
        devices.push_back({index, name});
    }
    return devices;
}

std::vector<wxString> GetDeviceNames(Direction direction) {
    IMIDIService& service = GetMIDIService();
    const bool in = direction == Direction::kIn;
    const unsigned count = in ? service.GetInputCount() : service.GetOutputCount();
    std::vector<wxString> names;
    for (unsigned index = 0; index < count; ++index) {
        const std::string name = in ? service.GetInputName(index) : service.GetOutputName(index);
        // A name that is not valid UTF-8 becomes an empty string but keeps its place, so later
        // positions still match the service's indexes.
        names.push_back(wxString::FromUTF8(name.c_str()));
    }
    return names;
}

int FindDevice(Direction direction, const wxString& name) {
    const std::vector<wxString> names = GetDeviceNames(direction);
    for (size_t index = 0; index < names.size(); ++index) {
        if (names[index] == name)
            return int(index);
    }
    return -1;
}

} // namespace Harl::MIDI
