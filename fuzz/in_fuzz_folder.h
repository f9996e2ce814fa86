#pragma once

#include <filesystem>
#include <system_error>

namespace fuzz {

// Works in the fuzz folder for one input and goes back to the folder the
// process was started in afterwards: the fuzzer reads and writes its corpus
// by paths that may be relative to that folder.
class InFuzzFolder {
public:
    explicit InFuzzFolder(const std::filesystem::path& folder)
    {
        std::error_code ec;
        home_ = std::filesystem::current_path(ec);
        std::filesystem::current_path(folder, ec);
    }
    ~InFuzzFolder()
    {
        std::error_code ec;
        if (!home_.empty())
            std::filesystem::current_path(home_, ec);
    }
    InFuzzFolder(const InFuzzFolder&) = delete;
    InFuzzFolder& operator=(const InFuzzFolder&) = delete;

private:
    std::filesystem::path home_;
};

} // namespace fuzz
