/*
 * Creates a unique directory under /tmp and deletes the whole tree when the object is destroyed.
 * path joins a relative name onto root. write, folder and link create a file, a directory or a
 * symbolic link below root and return its full path; write creates any missing parent folders
 * first.
 */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under /tmp (no hidden component on the way), removed at the
// end of the test.
class TempTree {
public:
    TempTree() {
        std::string pattern = "/tmp/quillane-test-XXXXXX";
        root = ::mkdtemp(pattern.data());
        // mkdtemp fills in the X's in place. canonical then resolves any symlink on the way, so
        // paths built from root match resolved paths.
        root = std::filesystem::canonical(root).string();
    }
    ~TempTree() { std::filesystem::remove_all(root); }

    std::string path(const std::string& relative) const { return root + "/" + relative; }

    std::string write(const std::string& relative, const std::string& text) const {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the path is returned.
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }
    std::string link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
        return path(relative);
    }

    std::string root;
};
