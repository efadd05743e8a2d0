#pragma once

#include <string>
#include <string_view>

namespace kawarin::cli {

/// A temporary file that holds a stream while all of it must be read before any of it is used.
/// It is made without a name in $TMPDIR (else /tmp), so that nothing is left whatever ends the
/// program; where the file system cannot do that, it is named only until it is open, and an
/// ending signal in that moment removes it. Closed on destruction.
class SpoolFile {
public:
    /// `name` is what messages call the stream kept. Throws FileError.
    explicit SpoolFile(std::string name);
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    /// Throws FileError.
    void write(std::string_view bytes);
    /// The descriptor, to read from the start what was written. Throws FileError.
    int rewound();

private:
    [[noreturn]] void fail(int error) const;

    std::string name_;
    std::string folder_;
    int fd_ = -1;
};

}  // namespace kawarin::cli
