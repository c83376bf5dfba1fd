#pragma once
#include <string>

namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes a text file (for CSV fixtures and the like).
void writeFile(const std::string& path, const std::string& contents);
// A file's bytes; throws when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace test
