#pragma once
// Where a compilation writes and what becomes of those files afterwards, and
// the temporary rule sources made from source text given in the options.
//
// A compilation writes two SQLite files: the domain file and its companion,
// whose path is the domain file's path text followed by "_inc". A build never
// writes either in place: a half-written output (a full disk, an exception in
// the middle of a build) would otherwise be left where the next build and the
// runtime read it. The build works on work files, and save() puts them in
// place by renames on the output's own file system, so the output and its
// companion are always either as they were or the new ones. A full build
// creates its work files beside the output (OriginalFileGuard); an incremental
// build works on private copies in the system temporary folder, which save()
// first copies beside the output (TempFileGuard). Work files are removed on
// every path.
//
// Work copies and temporary sources may hold a host's private rules and live
// in a shared folder: they are readable by their owner only.
//
// How compilations and loads of one output meet (the domain file and its
// companion, "the pair"):
// - Only a build that compiled something puts a pair in place, by save(),
//   under the pair's exclusive lock. There it gives way, putting nothing in
//   place, when the pair in place was built from sources read after its own
//   (an overlapping build finished first), or when the sources on disk are no
//   longer those it read (its guard's source check). Unless it was asked to
//   replace the output (forced, or rebuilding an output that could not be
//   read), it keeps the pair in place, as its own answer, when that pair was
//   built from the same source texts with the same options: the two are the
//   same domain.
// - A build that finds the pair current with the sources it read (nothing to
//   update) writes nothing at all; it answers the domain id of the pair it
//   read, which it copied under the pair's shared lock.
// - A build answers the domain id of the pair it put in place, kept or found
//   current; none when it gave way.
// - A load answers the domain only when the domain file it read carries the
//   id its compilation answered; otherwise (no id, or another pair was put in
//   place since) it compiles again, a bounded number of times. A load of a
//   pair that is current therefore writes nothing and compiles once, however
//   many engines and processes load it at the same time.
// - Loads and incremental builds read a domain file whole, through one
//   descriptor, while its status holds (foundation/steady_read.hpp): a read
//   during which the file was written, touched, chmod-ed or linked is made
//   again at once, without compiling again; the rows, and the id checked,
//   come from that one state of the file. An incremental build also checks
//   the id of its copy against its companion's record, and builds in full
//   when they differ.
//
// A domain file or companion overwritten in place (cp, cp -p, a backup tool
// writing into it) while engines use it: a load or build in flight reads it
// before the overwrite or after it, never a mix of the two files. One caught
// halfway (emptied, or truncated and partly written, which its header
// tells) is read again while the copy goes on (foundation/steady_read.hpp,
// CopyWait): every reader (the build's record and id, its work copies, the
// load) waits until it is whole, or has stayed as it is for some seconds:
// only then is it damaged, and the build (or the load's compilation in
// full) replaces it, waiting no second time for the same unchanged file.
// The wait is bounded: a file still being written at the longest wait
// makes the build's work copy and the load's read give way (the load
// compiles again); the build's record and id read it as it is. An
// overwrite with
// another build's domain file leaves a pair whose ids disagree: loads do
// not answer it, and the next build replaces it. An overwrite with the same
// bytes, a touch, chmod, or a link made or removed costs a load in flight
// one more read at most, and an engine's next load one compilation (which
// finds the pair current and writes nothing). What cannot be told: on a
// kernel whose file times are coarser than the changes (two writes within
// one clock tick), a read can miss a write that changed neither size nor
// times, and an overwrite stalled for longer than those waits is taken for
// a damaged file (the build replaces it); the ids still keep another
// build's file from being answered.
//
// What that gives whatever the timing, with many engines and processes
// loading one folder while it is edited:
// - Never stale. An id is answered only for a pair built from, or found
//   current with, the texts the build read, once the source check under the
//   exclusive lock found them still on disk; the load reads that very file.
//   So a source going a -> b -> a, a checkout switching files, copies with
//   older times, and an earlier domain file put back (whose id no companion
//   names, so the next build replaces it) all leave loads answering sources
//   that were on disk during them; a dependency's folder is loaded alike.
// - Converges. Once the sources stay, a build either finds the pair current
//   or puts the pair of those sources in place; an engine's loaded domain is
//   current only while its file's stamp and the folder's listing hold.
// - Refused only with cause. A load compiles again only when its build gave
//   way (the sources' texts changed while it read them, a source listed was
//   gone when it opened it or cut short while it read it, its status
//   changing meanwhile, or a build that read them later put its pair in
//   place), when the pair in place is not the one answered (put in place
//   for changed sources, or put back), or when its domain file was written
//   during each of several reads; eight times in a row needs such a change
//   during each, and the refusal says which. A change of a file's status alone compiles nothing again. A slow
//   compilation changes nothing of this: nothing waits on a clock. An error
//   in the sources is the compiler's answer, and so is a source that is
//   there but cannot be read (its permissions; a folder, FIFO, socket or
//   device in its place; reads that end before its size while its status
//   holds, as a kernel attribute file's do), after one compilation.
// - Quiet. A build finding the pair current writes nothing, so loads of a
//   current pair work in read-only folders and mounts, as another user, and
//   in several processes, also of services with other data folders where no
//   language is named (same_result_options). One that must compile there is
//   refused saying that the folder cannot be written (write_failure), unless
//   a source cannot be read: its own error says why.
// - One pair per change. Builds of the same sources with the same options
//   keep the first pair put in place; one of earlier sources gives way. A
//   load that cannot read the file in place compiles again rather than in
//   full when the file changed under it: a full build asked to replace the
//   output keeps no pair.
// - Bounded. Eight compilations per load; each lock is held for one step.
//   No open waits for a writer: a FIFO put in a source's place is refused.

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace nox::compiler {

// Raised by an incremental build's copy of the domain file or its companion
// when others wrote the file during each read of it (a copy over it in
// progress): the build gives way to them, making nothing.
class OutputBeingWritten : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The path `p` with "_inc" appended to its text (not to its stem).
std::filesystem::path companion_path(std::filesystem::path const& p);

// Called with a step's name before that step: "compile" before each
// compilation of a load of a folder; "work copy" when an incremental build
// has taken the status of the domain file (or companion) it copies and reads
// its bytes, "work copy rest" when it has read half of them and reads the
// rest; "read sources" when a build has listed its sources (a folder's, at
// its start) and made its work files, and reads the sources; "read source
// rest" when a build has read half of a source file's bytes and reads the
// rest (only while a hook is set); "read source failed" when a source file
// could not be opened or read, before the build tells why; "current" when
// a build found the output current (before it answers); "copy", "lock",
// "link", "rename companion", "rename domain" of putting work files in
// place; "read domain" when a load has taken the status of the domain file
// and reads its bytes, "read domain rest" when it has read half of them and
// reads the rest (both "rest" steps only while a hook is set); "read rules"
// when it has read the rules and reads the rest. What it throws fails the
// step. Null (the default) calls nothing.
// Tests use it to make a step fail as a full disk or a failing rename would,
// to make an outside change there (amid a read too), or to run another
// build there ("lock" comes before the pair's lock is taken).
using FileStepHook = void (*)(std::string const& step);
void set_file_step_hook(FileStepHook hook);
// Calls the hook, if any, with `name`.
void file_step(char const* name);
// `step` while a hook is set, else null: a read stopped amid its bytes for
// a step ("work copy rest", "read domain rest") costs one read more, paid
// only where a hook is there to take it.
using StepCall = void (*)();
StepCall when_hooked(StepCall step);

// The answer's error of a build that failed with `failure` while it wrote
// beside `output` (its work files, or putting them in place): when the
// output's folder cannot be written (its permissions, a read-only mount),
// that the domain needs compiling and the folder cannot be written, naming
// the folder and the system's reason, with `failure` after them; `failure`
// as it is otherwise.
std::string write_failure(std::filesystem::path const& output, std::string const& failure);

// The output and its companion are one pair: a build that reads them (its
// record of the previous build and its work copies) while another build
// renames its own into place must see either both earlier files or both new
// ones, never the new companion beside the earlier domain file. The pair is
// guarded by an advisory lock on the folder the output lies in (shared by
// threads and processes alike): readers hold it shared, install() holds it
// exclusive. Where the folder cannot be locked (a file system without
// locks), nothing is held.
class OutputPairLock {
public:
    enum class Mode { read, replace };
    // Waits for the lock; an empty path holds nothing.
    OutputPairLock(std::filesystem::path const& output, Mode mode);
    OutputPairLock(OutputPairLock const&) = delete;
    OutputPairLock& operator=(OutputPairLock const&) = delete;
    ~OutputPairLock();

    // Gives the lock up before the end of the scope.
    void release();

private:
    int fd_ = -1;
};

class FileGuard {
public:
    // Keeps the output path exactly as given; touches nothing on disk.
    explicit FileGuard(std::filesystem::path dom);
    FileGuard(FileGuard const&) = delete;
    FileGuard& operator=(FileGuard const&) = delete;

    // Asked under the pair's exclusive lock, just before the work files would
    // replace the pair: whether the sources on disk are still those the build
    // read. False makes the build give way.
    using SourceCheck = std::function<bool()>;
    void check_sources_with(SourceCheck check) { source_check_ = std::move(check); }
    // Whether save() may keep a pair in place that was built from the same
    // sources with the same options instead of replacing it (not by
    // default): a build asked to replace the output (forced, or after the
    // output could not be read) replaces it.
    void keep_same_domain(bool keep) { keep_same_ = keep; }

    // Puts the work files in place of the output and its companion, or keeps
    // the pair in place when it was built from the same sources with the same
    // options (keep_same_domain); true then, and domain_in_place() names the domain file that
    // stands for this build. False when the build gave way: the pair in place
    // was built from sources read after those of the work files (an
    // overlapping build of the same output finished first), or the source
    // check says the sources changed since they were read; the output stays.
    // Raises std::filesystem::filesystem_error (or what a step raised) when
    // that fails; the output and its companion are then as they were.
    virtual bool save() = 0;
    // The domain id (domain_id_key) of the domain file save() put or kept in
    // place; empty before, after a save() that gave way, or when the work
    // companion names none.
    std::string const& domain_in_place() const { return domain_in_place_; }
    // The output domain file; the rule tests read it after save().
    virtual std::filesystem::path const& dom() const { return dom_; }
    // The domain file the build writes and its companion. In spite of the
    // names they copy nothing: the paths were settled at construction.
    virtual std::filesystem::path const& copy_to_work_on() const = 0;
    virtual std::filesystem::path const& copy_inc_to_work_on() const = 0;
    // Removes the work files left; never throws.
    virtual ~FileGuard();

protected:
    // Renames `work_dom` and `work_inc`, which lie on the output's file
    // system, over the output and its companion: the companion first, then
    // the domain file, under the pair's lock; when the second rename fails
    // the earlier companion is put back. A symbolic link at the output is
    // replaced at its target. Renames nothing and gives true when the pair in
    // place was built from the same sources with the same options as
    // `work_inc` records (keep_same_domain); renames nothing and gives false when the companion
    // in place records sources read later than `work_inc` does (with the same
    // options), or when the source check fails.
    bool install(std::filesystem::path const& work_dom, std::filesystem::path const& work_inc);
    // A new work file name beside the output (hidden, ".work").
    std::filesystem::path beside_output(std::string const& what) const;
    // Removed by the destructor when still there.
    std::vector<std::filesystem::path> scratch_;

    std::filesystem::path dom_;
    std::filesystem::path inc_;

private:
    SourceCheck source_check_;
    bool keep_same_ = false;
    std::string domain_in_place_;
};

// Full build: the work files are new files beside the output, which save()
// renames into place.
class OriginalFileGuard : public FileGuard {
public:
    explicit OriginalFileGuard(std::filesystem::path dom);

    bool save() override;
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

    // Copies both work files beside the output (a replaced file keeps its
    // permissions) and renames them into place. A missing work companion, or
    // an output that is no regular file, fails it before anything changes.
    bool save() override;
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
