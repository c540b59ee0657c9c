#pragma once
// IZip: the progress listener that a zip or unzip run reports to and that can
// stop it.

namespace Harl::Zip {

// Progress listener of a zip or unzip run.
class IZip {
public:
    virtual ~IZip() = default;
    // percent: 0 to 100 of the bytes copied so far; answer true to stop the run.
    virtual bool OnProgress(double percent) = 0;
};

} // namespace Harl::Zip
