#pragma once
// The zip progress listener of the bank jobs: it ignores the progress and never
// stops a run, since a job reports its own progress per program.
#include "harl/zip/izip.h"

namespace Queue {

class CSilentZipProgress : public Harl::Zip::IZip {
public:
    bool OnProgress(double percent) override { return false; }

    // The one instance that every zip and unzip run of the system uses.
    static CSilentZipProgress& Instance();
};

} // namespace Queue
