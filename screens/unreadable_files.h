#pragma once

#include <string>
#include <utility>
#include <vector>

// The files a list screen left out because they could not be read (a
// damaged save, set-up or replay), each with the reason. Said to the player
// in one message box, naming each file and why, the first time a list
// leaves it out in this run: a damaged file no longer vanishes from its list
// without a word (the player can then put it right or delete it outside the
// game).
class UnreadableFiles {
public:
    void Add(std::string file, std::string why) { m_files.emplace_back(std::move(file), std::move(why)); }
    // `what` names the kind, plural ("championship saves"). Nothing when
    // every file was said before.
    void Say(const char* what);
    // The player was told of `file` otherwise (refused when chosen): a list
    // made again does not say it again.
    static void Told(const std::string& file);

private:
    std::vector<std::pair<std::string, std::string>> m_files;
};
