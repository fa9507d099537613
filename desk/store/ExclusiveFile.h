#pragma once
// Holds the database file locked for this process alone. The lock is taken
// before the engine looks at the file, so a second program for the same user
// is turned away without reading, rolling back or changing anything in it.

#include <string>

namespace vel {

class ExclusiveFile {
public:
    enum class Mode {
        OpenExisting,  // the file must be present
        CreateNew,     // the file must not be present; it is created empty
    };

    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Throws StoreError when the file cannot be opened or created, or when
    // another process holds it.
    static ExclusiveFile Acquire(const std::string& path, Mode mode);

    bool IsHeld() const { return fd_ >= 0; }
    // Releases the lock; never throws.
    void Release() noexcept;

private:
    int fd_ = -1;
};

// Makes the entry of a newly created file durable in its folder.
void SyncParentFolder(const std::string& path) noexcept;

}  // namespace vel
