/*
 * Gives tests a throwaway folder and reads and writes whole files unchanged. TempDir makes the
 * folder when constructed and deletes it when destroyed, so it must outlive the use of its paths.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace owltest {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "owlwatch-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // The overload with an error code keeps the destructor from throwing.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace owltest
