#pragma once
// The folder the step-by-change test loads, its versions, and the changes
// others make to its files (a source saved, touched or removed, the domain
// file or companion touched, linked, copied over or cut by a copy in
// progress), each with what it leaves on disk.

#include "domain_collection_fixture.hpp"

#include "support/copy_in_progress.hpp"

#include "compiler/driver/build_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string contents(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_in_place(fs::path const& file, std::string const& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void rename_over(fs::path const& file, std::string const& bytes)
{
    fs::path const other = file.string() + ".outside";
    write_in_place(other, bytes);
    fs::rename(other, file);
}

void touch(fs::path const& file)
{
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
}

std::string source_text(std::string const& version)
{
    return "lexicon:{ dep } = " + version + ";\n";
}

std::string shorter_by_one(std::string text)
{
    text.pop_back();
    return text;
}

// A folder of one source, compiled from version V0 and then V1; its
// files as V0 left them are kept for the changes that put an earlier file
// back.
struct Folder {
    velmor_test::TempDir sources;
    std::string path = fs::canonical(sources.path()).string();
    fs::path source = fs::path(path) / "dep.qel";
    // A second source, a rule which no change touches: an earlier domain
    // file holds an earlier version of it, so its rows show in an answer
    // (an edited lexicon rebuilds every source's entries; a rule row stays).
    fs::path second = fs::path(path) / "second.qel";
    fs::path dom = fs::path(path) / "domain.dom";
    fs::path inc = fs::path(path) / "domain.dom_inc";
    std::string earlier_dom;
    std::string earlier_inc;
    fs::file_time_type earlier_time;
    // The domain file of other sources (V9, W9) built from V0's pair as the
    // pair in place was: of the same size and layout, so that a read that
    // takes half of its bytes from each opens, and shows the mix only in
    // what it answers.
    std::string other_dom;

    // Writes `version` as a new file moved in, an hour old: no version lies
    // within the clock tick in which a compilation starts.
    void become(std::string const& version)
    {
        rename_over(source, source_text(version));
        fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    // The files as prepare() left them, which restore() puts back.
    std::vector<std::pair<fs::path, std::string>> prepared;

    void keep_as_prepared()
    {
        prepared.clear();
        for (fs::path const& file : {source, second, dom, inc}) {
            prepared.emplace_back(file, contents(file));
        }
    }
    // Puts back the file as prepared.
    void put_back(fs::path const& file) const
    {
        fs::remove(file);
        for (auto const& [kept, bytes] : prepared) {
            if (kept == file) {
                write_in_place(file, bytes);
                fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
        }
    }
    void restore() const
    {
        for (fs::directory_entry const& entry : fs::directory_iterator(path)) {
            fs::remove(entry.path());
        }
        for (auto const& [file, bytes] : prepared) {
            write_in_place(file, bytes);
        }
        for (fs::path const& file : {source, second}) {
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
    }

    std::vector<std::optional<nox::FileStamp>> pair() const
    {
        return {nox::regular_file_stamp(dom), nox::regular_file_stamp(inc)};
    }

    // Whether the pair in place, both its files, was built from the folder
    // without the source (by its companion's record and the domain file's
    // id; never waiting for a copy over either).
    bool pair_lacks_source() const
    {
        using nox::compiler::CopyInProgress;
        auto const record = nox::compiler::read_build_record(inc.string(), CopyInProgress::take_as_is);
        return record && record->sources.count(source.string()) == 0 &&
               nox::compiler::read_domain_id(dom.string(), CopyInProgress::take_as_is) == record->domain;
    }
};

// Waits until `done` holds, at most `longest`: whether it held.
template <typename Done>
bool wait_until(Done const& done, std::chrono::milliseconds longest = std::chrono::seconds(10))
{
    auto const end = std::chrono::steady_clock::now() + longest;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The version of the changed source a loaded domain answers ("" for none
// or more), and "+" and the second source's versions when they are not W1
// alone ("+W0" for its earlier one).
std::string version_of(nox::DomainFacade const& facade)
{
    std::set<std::string> found;
    std::set<std::string> second;
    for (std::string const& output : lexicon_outputs(facade)) {
        for (char const* version : {"V0", "V1", "V2", "V3", "V9"}) {
            if (output.find(version) != std::string::npos) {
                found.insert(version);
            }
        }
    }
    // The second source's version, from its rule's stored name (the
    // concept tables keep names no source makes any more).
    for (auto const& [cluster, collection] : facade.collections) {
        for (auto const& rule : collection.rules) {
            for (char const* version : {"W0", "W1", "W9"}) {
                if (rule->id().find(version) != std::string::npos) {
                    second.insert(version);
                }
            }
        }
    }
    std::string version = found.size() == 1 ? *found.begin() : "";
    if (second != std::set<std::string>{"W1"}) {
        version += "+";
        for (std::string const& other : second) {
            version += other;
        }
    }
    return version;
}

// A load of `folder`, or of the folder using it, and the version of the
// folder's source it answers.
struct Load {
    std::string loaded; // the folder loaded
    fs::path dom;       // the domain file of the folder whose version counts

    std::string operator()(nox::Engine& engine) const
    {
        for (auto const& [name, facade] : engine.get_domains(loaded, true)) {
            if (fs::path(facade->get_sqlite_filename()) == dom) {
                return version_of(*facade);
            }
        }
        return "none";
    }
};

// The file a change is made to.
enum class Of { source, domain, companion };

// One change of the folder's files by others.
struct Change {
    std::string title;
    std::function<void(Folder&)> act;
    // The source's version afterwards, when the change saves a new one.
    char const* saves = nullptr;
    // Whether it puts another build's file in place (a pair must follow).
    bool replaces_output = false;
    // Made by its act and finished (`finish`) at the next step, or after
    // the load when it has none: a copy caught halfway, ended soon after.
    std::function<void(Folder&)> finish = nullptr;
    // Whether it writes other bytes into the file in place: a read of the
    // file meanwhile would be a mix of two files.
    bool mixes = false;
    Of of = Of::source;
    // Whether the source is missing until it is finished.
    bool removes = false;
    // Whether it is made only amid a read: anywhere else it is another
    // build's file put in place, as an earlier one is.
    bool amid_only = false;
    // Whether it is worth making amid a read of a source (the source's own
    // read among them).
    bool amid_source = false;
    // The step at which it is finished, when not the next one: "" for after
    // the load only.
    char const* finish_at = nullptr;
    // Whether it leaves the second source there but unreadable (a folder in
    // its place): a build that opens it is refused with that error.
    bool unreadable = false;
    // The source's text afterwards, when not source_text(saves).
    std::string saved_text = std::string();
    // Whether it is finished only once another load put the folder it
    // leaves in place: made only where another load runs.
    bool another_puts_it = false;
    // Whether it is undone just before a build puts its pair in place
    // (finish_at "lock"): made only before the build reads the sources, so
    // that the build read what is no longer there when it would install.
    bool undone_before_install = false;

    // Whether it leaves what every file says alone.
    bool status_only() const
    {
        return saves == nullptr && !replaces_output && !removes && !unreadable && !undone_before_install;
    }
};

std::vector<Change> changes()
{
    std::vector<Change> all = {
        {"the source saved by rename", [](Folder& f) { rename_over(f.source, source_text("V3")); }, "V3"},
        {"the source saved in place", [](Folder& f) { write_in_place(f.source, source_text("V3")); }, "V3"},
        {"the source touched", [](Folder& f) { touch(f.source); }},
        {"the source removed and added again",
         [](Folder& f) {
             std::string const text = contents(f.source);
             fs::remove(f.source);
             write_in_place(f.source, text);
         }},
    };
    // Removed at the step and added again at the next one (or after the
    // load), as a checkout or rsync does: the source is missing meanwhile.
    auto const removed = std::make_shared<std::string>();
    Change missing{"the source removed until the next step",
                   [=](Folder& f) {
                       *removed = contents(f.source);
                       fs::remove(f.source);
                   },
                   nullptr, false, [=](Folder& f) { write_in_place(f.source, *removed); }};
    missing.removes = true;
    all.push_back(missing);
    // Removed while another load runs, and added again once that load put
    // the folder without it in place: the load that made the change, about
    // to put its own pair in place, gives way to that one (of sources read
    // later), compiles again and puts the source's return in place. Two
    // changes, each with its pair, whatever the other load answers (it may
    // answer the source back when it compiled again before it read its
    // pair, which no step can hold: none lies between a build putting its
    // pair in place and its load opening the domain file).
    Change seen_by_another{"the source removed until another load put the folder without it in place", missing.act,
                           nullptr, false, [finish = missing.finish](Folder& f) {
                               wait_until([&] { return f.pair_lacks_source(); });
                               finish(f);
                           }};
    seen_by_another.removes = true;
    seen_by_another.another_puts_it = true;
    all.push_back(seen_by_another);
    // Gone for good: the folder's answer is then that of its other source
    // alone ("").
    all.push_back({"the source removed", [](Folder& f) { fs::remove(f.source); }, ""});
    // Back as soon as a build failed to open it, before anything could look
    // again (a checkout, an editor's backup-and-write): it was gone when
    // opened all the same.
    Change back{"the source missing until an open of it fails", missing.act, nullptr, false, missing.finish};
    back.removes = true;
    back.amid_source = true;
    back.finish_at = "read source failed";
    all.push_back(back);
    // An edit and back (an editor's undo, a checkout and back) around the
    // build's reading of the sources: the build read a text that is gone
    // again by the time it would put its pair in place, and must give way
    // (the source check under the pair's lock) rather than answer it and
    // leave a pair the next load replaces.
    Change undone{"the source saved and put back before the build puts its pair in place",
                  [](Folder& f) { rename_over(f.source, source_text("V3")); }, nullptr, false,
                  [](Folder& f) { f.put_back(f.source); }};
    undone.finish_at = "lock";
    undone.undone_before_install = true;
    all.push_back(undone);
    // Both sources saved in place one byte shorter: amid a read of either,
    // the rest of its bytes are not there.
    Change shorter{"the sources saved in place shorter",
                   [](Folder& f) {
                       write_in_place(f.source, shorter_by_one(source_text("V3")));
                       write_in_place(f.second, shorter_by_one(contents(f.second)));
                   },
                   "V3"};
    shorter.amid_only = true;
    shorter.amid_source = true;
    shorter.saved_text = shorter_by_one(source_text("V3"));
    all.push_back(shorter);
    // There, but unreadable until the load ends: held to its error.
    Change folder{"a folder in the second source's place",
                  [](Folder& f) {
                      fs::remove(f.second);
                      fs::create_directory(f.second);
                  },
                  nullptr, false, [](Folder& f) { f.put_back(f.second); }};
    folder.amid_source = true;
    folder.finish_at = "";
    folder.unreadable = true;
    all.push_back(folder);
    // The copy in progress of the change caught halfway.
    struct Copying {
        int fd = -1;
        std::string rest;
    };
    auto const copying = std::make_shared<Copying>();
    auto const write_all = [](int fd, std::string const& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    };
    for (bool const domain : {true, false}) {
        std::string const name = domain ? "the domain file" : "its companion";
        auto file = [domain](Folder& f) -> fs::path const& { return domain ? f.dom : f.inc; };
        auto earlier = [domain](Folder& f) -> std::string const& { return domain ? f.earlier_dom : f.earlier_inc; };
        std::vector<Change> const of_file = {
            {name + " touched", [=](Folder& f) { touch(file(f)); }},
            {name + " chmod-ed",
             [=](Folder& f) { fs::permissions(file(f), fs::perms::owner_exec, fs::perm_options::add); }},
            {name + " linked and unlinked",
             [=](Folder& f) {
                 fs::path const link = file(f).string() + ".link";
                 fs::create_hard_link(file(f), link);
                 fs::remove(link);
             }},
            {name + " copied over with its own bytes", [=](Folder& f) { write_in_place(file(f), contents(file(f))); }},
            {name + " renamed over by an identical file", [=](Folder& f) { rename_over(file(f), contents(file(f))); }},
            // As cp writes it: truncated, then written from the start
            // through the one descriptor (a file renamed over the path
            // meanwhile keeps its own bytes).
            {name + " caught halfway through a copy of its own bytes",
             [=](Folder& f) {
                 std::string const bytes = contents(file(f));
                 copying->fd = ::open(file(f).c_str(), O_WRONLY | O_TRUNC);
                 copying->rest = bytes.substr(bytes.size() / 2);
                 write_all(copying->fd, bytes.substr(0, bytes.size() / 2));
             },
             nullptr, false,
             [=](Folder&) {
                 write_all(copying->fd, copying->rest);
                 ::close(copying->fd);
             }},
            // As cp -p does: the earlier file's bytes and time.
            {name + " copied over by an earlier one",
             [=](Folder& f) {
                 write_in_place(file(f), earlier(f));
                 fs::last_write_time(file(f), f.earlier_time);
             },
             nullptr, true, nullptr, true},
            {name + " renamed over by an earlier one", [=](Folder& f) { rename_over(file(f), earlier(f)); }, nullptr,
             true},
        };
        // As cp makes it, slowly: emptied, or an earlier file half written,
        // and the rest written a while after the step, from a thread of its
        // own, while the load goes on: whatever reads the file meanwhile
        // finds it empty or cut short, which is no damage. Made amid a read
        // too, which it cuts short (the bytes the status promised are not
        // there). Ended after the load at the latest.
        auto const slow = std::make_shared<std::unique_ptr<velmor_test::SlowCopy>>();
        Change own{name + " emptied by a copy of its own bytes that ends a while later",
                   [=](Folder& f) { *slow = std::make_unique<velmor_test::SlowCopy>(file(f), contents(file(f))); },
                   nullptr, false, [=](Folder&) { slow->reset(); }};
        Change older{name + " cut by a copy of an earlier one that ends a while later",
                     [=](Folder& f) {
                         *slow = std::make_unique<velmor_test::SlowCopy>(file(f), earlier(f), earlier(f).size() / 2);
                     },
                     nullptr, true, [=](Folder&) { slow->reset(); }};
        for (Change* change : {&own, &older}) {
            change->mixes = true;
            change->finish_at = "";
        }
        for (Change change : of_file) {
            change.of = domain ? Of::domain : Of::companion;
            all.push_back(std::move(change));
        }
        for (Change change : {own, older}) {
            change.of = domain ? Of::domain : Of::companion;
            all.push_back(std::move(change));
        }
    }
    Change other{"the domain file copied over by another build's of its size",
                 [](Folder& f) { write_in_place(f.dom, f.other_dom); }, nullptr, true};
    other.mixes = true;
    other.of = Of::domain;
    other.amid_only = true;
    all.push_back(other);
    return all;
}

} // namespace
