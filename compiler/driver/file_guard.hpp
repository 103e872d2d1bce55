#pragma once
// Where a compilation writes and what becomes of those files afterwards, and
// the temporary rule sources made from source text given in the options.
//
// A compilation writes two SQLite files: the domain file and its companion,
// whose path is the domain file's path text followed by "_inc". A full build
// writes them in place (OriginalFileGuard); the driver removes the domain file
// itself when such a build fails. An incremental build must never leave a
// half-written domain behind, so it works on private copies in the system
// temporary folder and copies them back only after a successful build
// (TempFileGuard).
//
// Work copies and temporary sources may hold a host's private rules and live
// in a shared folder: they are readable by their owner only.

#include <filesystem>
#include <set>
#include <string>

namespace nox::compiler {

// The path `p` with "_inc" appended to its text (not to its stem).
std::filesystem::path companion_path(std::filesystem::path const& p);

class FileGuard {
public:
    // Keeps the output path exactly as given; touches nothing on disk.
    explicit FileGuard(std::filesystem::path dom);
    FileGuard(FileGuard const&) = delete;
    FileGuard& operator=(FileGuard const&) = delete;

    // Makes the work files the output (nothing for a full build).
    virtual void save() = 0;
    // The output domain file; the rule tests read it after save().
    virtual std::filesystem::path const& dom() const { return dom_; }
    // The domain file the build writes and its companion. In spite of the
    // names they copy nothing: the paths were settled at construction.
    virtual std::filesystem::path const& copy_to_work_on() const = 0;
    virtual std::filesystem::path const& copy_inc_to_work_on() const = 0;
    virtual ~FileGuard() = default;

protected:
    std::filesystem::path dom_;
    std::filesystem::path inc_;
};

// Full build: the work files are the output files; saving and destruction
// change nothing.
class OriginalFileGuard : public FileGuard {
public:
    explicit OriginalFileGuard(std::filesystem::path dom);

    void save() override {}
    std::filesystem::path const& copy_to_work_on() const override { return work_on_; }
    std::filesystem::path const& copy_inc_to_work_on() const override { return work_inc_; }

private:
    std::filesystem::path work_on_;
    std::filesystem::path work_inc_;
};

// Incremental build on copies named "mdc-" UUID ".dom" (and "_inc") in the
// system temporary folder.
class TempFileGuard : public FileGuard {
public:
    // Copies the domain file (whose existence is not tested first) and, when
    // it exists, its companion. A failing copy raises
    // std::filesystem::filesystem_error; the copies made so far are removed
    // and the output is not touched.
    explicit TempFileGuard(std::filesystem::path dom);

    // Copies the work domain file over the output, then the work companion
    // over the output companion. Failures raise
    // std::filesystem::filesystem_error; when only the companion copy fails
    // the domain file stays replaced. A replaced file keeps its permissions.
    void save() override;
    std::filesystem::path const& copy_to_work_on() const override { return work_on_; }
    std::filesystem::path const& copy_inc_to_work_on() const override { return work_inc_; }
    // Removes both work copies, whether or not save() ran; never throws.
    ~TempFileGuard() override;

private:
    std::filesystem::path work_on_;
    std::filesystem::path work_inc_;
};

// Rule sources written from text given in the compile options; the files are
// removed when the holder ends.
class QelCachFiles {
public:
    QelCachFiles() = default;
    QelCachFiles(QelCachFiles const&) = delete;
    QelCachFiles& operator=(QelCachFiles const&) = delete;
    ~QelCachFiles();

    // Writes `text` and a line feed to a new "tmp-qel-" UUID ".qel" file in
    // the system temporary folder and returns its path. A file that cannot be
    // written is logged as an error (compiler logger) and its path is returned
    // all the same: reading the source then fails where sources are read.
    std::string add_qel(std::string const& text);
    // add_qel of the base64-decoded text. A character outside the base64
    // alphabet raises the decoder's exception and writes no file.
    std::string add_base64(std::string const& text);

private:
    std::set<std::string> files_;
};

} // namespace nox::compiler
