#include "screens/unreadable_files.h"

#include <mutex>
#include <set>

#include "platform/message_box.h"

namespace {

// The files said in this run: the lists are made again each time their
// screens come up, and each file is said once.
std::mutex g_mutex;
std::set<std::string> g_said;

} // namespace

void UnreadableFiles::Told(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_said.insert(file);
}

void UnreadableFiles::Say(const char* what)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& [file, why] : m_files)
            if (g_said.insert(file).second)
                text += "\n\"" + file + "\": " + why;
    }
    if (text.empty())
        return;
    platform::message_box(std::string("These ") + what + " could not be read and are not listed:" + text, "Damaged files",
                          platform::MB_ICONEXCLAMATION);
}
