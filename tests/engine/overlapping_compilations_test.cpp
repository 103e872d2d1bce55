#include "engine/domain_collection.hpp"

#include "domain_collection_fixture.hpp"

#include "foundation/file_stamp.hpp"

#include <optional>

// Compilations of one source folder that overlap, in threads, engines and
// processes: each load answers the sources as they were during it.

namespace {

// Whether a lexicon of the domain gives `concept`.
bool answers(nox::DomainFacade const& facade, std::string const& concept)
{
    auto const outputs = lexicon_outputs(facade);
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](std::string const& output) { return output.find(concept) != std::string::npos; });
}

// A folder of sources holding "dep.qel", each version of which is a new file
// moved in (mv), written an hour before: no version lies within the clock
// tick in which a compilation starts.
struct Dep {
    velmor_test::TempDir sources;
    velmor_test::TempDir elsewhere;
    std::string folder = fs::canonical(sources.path()).string();
    int versions = 0;

    void become(std::string const& concept)
    {
        fs::path const file =
            elsewhere.write("v" + std::to_string(++versions) + ".qel", "lexicon:{ dep } = " + concept + ";\n");
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        fs::rename(file, fs::path(folder) / "dep.qel");
    }
};

std::shared_ptr<nox::DomainFacade> load_folder(nox::Engine& engine, std::string const& folder)
{
    return engine.get_domains(folder, true).back().second;
}

// A load of a folder in a thread of its own, whose compilation is held at its
// first `held_step` (by default "lock", before it puts its output in place)
// until it is let go. With `at_other_lock`, it is let go when the compilation
// of another thread (or of a forked process) comes to its first "current"
// step (finding the output current), which then waits until the held load has
// returned.
class HeldLoad {
public:
    HeldLoad(std::shared_ptr<nox::Engine> engine, std::string folder, bool at_other_lock,
             std::string held_step = "lock")
        : engine_(std::move(engine)), folder_(std::move(folder)), at_other_lock_(at_other_lock),
          held_step_(std::move(held_step))
    {
        current() = this;
        nox::compiler::set_file_step_hook(&HeldLoad::hook);
        std::lock_guard<std::mutex> const lock(mutex_);
        thread_ = std::thread([this] {
            std::shared_ptr<nox::DomainFacade> loaded;
            std::string failure;
            try {
                loaded = load_folder(*engine_, folder_);
            } catch (std::exception const& error) {
                failure = error.what();
            }
            std::lock_guard<std::mutex> const lock(mutex_);
            loaded_ = std::move(loaded);
            failure_ = std::move(failure);
            returned_ = true;
            signal_.notify_all();
        });
        held_thread_ = thread_.get_id();
        other_thread_ = std::this_thread::get_id();
    }
    ~HeldLoad()
    {
        finish();
        nox::compiler::set_file_step_hook(nullptr);
        current() = nullptr;
    }
    HeldLoad(HeldLoad const&) = delete;
    HeldLoad& operator=(HeldLoad const&) = delete;

    // Whether the load's compilation came to be held.
    bool held()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [&] { return held_ || returned_; });
        return held_;
    }

    // Lets the load go and waits for it; its failure, if any.
    std::string finish()
    {
        {
            std::lock_guard<std::mutex> const lock(mutex_);
            let_go_ = true;
            signal_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        return failure_;
    }

    // What the held load answered, once finished.
    std::shared_ptr<nox::DomainFacade> loaded() const { return loaded_; }

    // In a forked process: its own compilation's first "current" step writes
    // 'L' to `out` and waits for a byte from `in` (the held load is let go
    // meanwhile), until overlapped() is called.
    void in_child(int out, int in)
    {
        child_out_ = out;
        child_in_ = in;
    }
    void overlapped() { other_stepped_ = true; }

private:
    static HeldLoad*& current()
    {
        static HeldLoad* held = nullptr;
        return held;
    }

    static void hook(std::string const& step)
    {
        HeldLoad* const self = current();
        if (self == nullptr) {
            return;
        }
        if (self->child_out_ >= 0) {
            if (step != "current") {
                return;
            }
            if (self->at_other_lock_ && !self->other_stepped_) {
                self->other_stepped_ = true;
                // A failing pipe shows in the parent, which reads no 'F'.
                char byte = 'L';
                [[maybe_unused]] ssize_t const written = ::write(self->child_out_, &byte, 1);
                [[maybe_unused]] ssize_t const read = ::read(self->child_in_, &byte, 1);
            }
            return;
        }
        std::unique_lock<std::mutex> lock(self->mutex_);
        auto const thread = std::this_thread::get_id();
        if (thread == self->held_thread_ && !self->held_ && step == self->held_step_) {
            self->held_ = true;
            self->signal_.notify_all();
            self->signal_.wait(lock, [&] { return self->let_go_; });
        } else if (thread == self->other_thread_ && step == "current" && self->at_other_lock_ && self->held_ &&
                   !self->other_stepped_) {
            self->other_stepped_ = true;
            self->let_go_ = true;
            self->signal_.notify_all();
            self->signal_.wait(lock, [&] { return self->returned_; });
        }
    }

    std::shared_ptr<nox::Engine> engine_;
    std::string folder_;
    bool at_other_lock_;
    std::string held_step_;
    std::mutex mutex_;
    std::condition_variable signal_;
    std::thread thread_;
    std::thread::id held_thread_;
    std::thread::id other_thread_;
    bool held_ = false;
    bool let_go_ = false;
    bool returned_ = false;
    bool other_stepped_ = false;
    std::shared_ptr<nox::DomainFacade> loaded_;
    std::string failure_;
    int child_out_ = -1;
    int child_in_ = -1;
};

// The steps of the overlap tests: who lets engine A's compilation go.
struct Overlap {
    char const* title;
    bool at_other_lock;
};
Overlap const overlaps[] = {
    {"A let go when B's compilation, finding the output current, comes to answer so", true},
    {"A let go after B's load returned", false},
};

// What a load of the folder must give once the overlap is over: engine A's
// next load and the domain file itself hold a.
void expect_a_after_the_overlap(nox::Engine& engine_a, Dep const& dep)
{
    auto const a_next = load_folder(engine_a, dep.folder);
    EXPECT_TRUE(answers(*a_next, "Aa"));
    EXPECT_FALSE(answers(*a_next, "Bb"));
    EXPECT_EQ(load_folder(engine_a, dep.folder), a_next) << "current";
    nox::DomainFacade file("file");
    ASSERT_TRUE(nox::load_domain(file, {}, (fs::path(dep.folder) / "domain.dom").string()));
    EXPECT_TRUE(answers(file, "Aa")) << "the domain file holds an older compilation than its sources";
    EXPECT_FALSE(answers(file, "Bb"));
}

} // namespace

// Two compilations of one folder that overlap, here one spelling the folder
// with a final '/': while one puts its new domain file and companion in
// place, the other reads either both earlier files or both new ones, so it
// never runs the earlier domain file with the new companion's record.
TEST(DomainCollection, OverlappingCompilationsSeeTheOutputPairReplacedAtOnce)
{
    Domains domains;
    velmor_test::TempDir sources;
    fs::path const rules = sources.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const folder = fs::canonical(sources.path()).string();
    domains.engine->get_domains(folder, true);
    sources.write("rules.qel", "lexicon:{ a } = Aa;\nlexicon:{ b } = Bb;\n");
    set_file_time(rules, std::chrono::seconds(2));

    // Between the two renames of the first compilation, a second engine
    // asks for the folder; the first waits a while for it to finish.
    struct Overlap {
        std::shared_ptr<nox::Engine> engine;
        std::string name;
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        std::shared_ptr<nox::DomainFacade> loaded;
        std::thread thread;
    };
    static Overlap* overlap = nullptr;
    Overlap other;
    other.engine = domains.installation.engine();
    other.name = folder + "/";
    overlap = &other;
    nox::compiler::set_file_step_hook([](std::string const& step) {
        if (step != "rename domain" || overlap->started.exchange(true)) {
            return;
        }
        overlap->thread = std::thread([] {
            overlap->loaded = overlap->engine->get_domains(overlap->name, true).back().second;
            overlap->done = true;
        });
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!overlap->done && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto const mine = domains.engine->get_domains(folder, true).back().second;
    nox::compiler::set_file_step_hook(nullptr);
    ASSERT_TRUE(other.started);
    other.thread.join();
    overlap = nullptr;
    EXPECT_EQ(mine->concept_to_id.count("Bb"), 1U);
    ASSERT_TRUE(other.loaded);
    EXPECT_EQ(other.loaded->concept_to_id.count("Bb"), 1U) << "the earlier domain file ran";
}

// Two compilations of one folder that overlap and finish in the other
// order: the one that read the sources earlier (v2) comes to put its output in
// place after the other (v3) did. It leaves the newer output there, and its
// caller loads that one.
TEST(DomainCollection, OverlappingCompilationsKeepTheOutputOfTheLaterSources)
{
    Domains domains;
    velmor_test::TempDir sources;
    fs::path const rules = sources.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const folder = fs::canonical(sources.path()).string();
    domains.engine->get_domains(folder, true);
    sources.write("rules.qel", "lexicon:{ b } = Bb;\n");
    set_file_time(rules, std::chrono::seconds(2));

    // When the first compilation (of v2) is about to put its output in
    // place, the sources become v3 and a second engine compiles and loads
    // them.
    struct Overlap {
        std::shared_ptr<nox::Engine> engine;
        std::string folder;
        fs::path rules;
        bool started = false;
        std::shared_ptr<nox::DomainFacade> loaded;
    };
    static Overlap* overlap = nullptr;
    Overlap other{domains.installation.engine(), folder, rules, false, nullptr};
    overlap = &other;
    nox::compiler::set_file_step_hook([](std::string const& step) {
        if (step != "copy" || overlap->started) {
            return;
        }
        overlap->started = true;
        std::ofstream(overlap->rules) << "lexicon:{ c } = Cc;\n";
        set_file_time(overlap->rules, std::chrono::seconds(4));
        overlap->loaded = overlap->engine->get_domains(overlap->folder, true).back().second;
    });
    auto const mine = domains.engine->get_domains(folder, true).back().second;
    nox::compiler::set_file_step_hook(nullptr);
    overlap = nullptr;
    ASSERT_TRUE(other.started);
    ASSERT_TRUE(other.loaded);
    EXPECT_THAT(lexicon_outputs(*other.loaded), ::testing::Contains(::testing::HasSubstr("Cc")));
    EXPECT_THAT(lexicon_outputs(*mine), ::testing::Contains(::testing::HasSubstr("Cc")))
        << "the caller of the compilation that stood back loads the output in place";
    // The compiled file holds v3, as loaded by itself (nothing compiled).
    nox::DomainFacade file("file");
    ASSERT_TRUE(nox::load_domain(file, {}, (fs::path(folder) / "domain.dom").string()));
    EXPECT_THAT(lexicon_outputs(file), ::testing::Contains(::testing::HasSubstr("Cc")));
    EXPECT_THAT(lexicon_outputs(file), ::testing::Each(::testing::Not(::testing::HasSubstr("Bb"))));
}

// Two engines load one folder. Its source becomes b and engine A loads it:
// its compilation reads b, and before it puts its output in place the source
// goes back to a and engine B loads the folder, whose compilation finds the
// output current. B answers a and keeps answering a from what it loaded; A's
// compilation, which read the sources earlier, does not replace what B found
// current (or, having replaced it first, is replaced again by B's).
TEST(DomainCollection, OverlappingCompilationOfEarlierSourcesLeavesEveryEngineTheLaterOnes)
{
    for (Overlap const& overlap : overlaps) {
        SCOPED_TRACE(overlap.title);
        Domains domains;
        auto const engine_b = domains.installation.engine();
        Dep dep;
        dep.become("Aa");
        load_folder(*domains.engine, dep.folder);
        load_folder(*engine_b, dep.folder);
        dep.become("Bb");
        HeldLoad a(domains.engine, dep.folder, overlap.at_other_lock);
        ASSERT_TRUE(a.held());
        dep.become("Aa");
        auto const b_loaded = load_folder(*engine_b, dep.folder);
        EXPECT_EQ(a.finish(), "");
        EXPECT_TRUE(answers(*b_loaded, "Aa"));
        EXPECT_FALSE(answers(*b_loaded, "Bb"));
        EXPECT_EQ(load_folder(*engine_b, dep.folder), b_loaded) << "what B loaded is current";
        expect_a_after_the_overlap(*domains.engine, dep);
    }
}

// The same with engine B in another process.
TEST(DomainCollection, OverlappingCompilationOfEarlierSourcesLeavesAnotherProcessTheLaterOnes)
{
    for (Overlap const& overlap : overlaps) {
        SCOPED_TRACE(overlap.title);
        Domains domains;
        auto const engine_b = domains.installation.engine();
        Dep dep;
        dep.become("Aa");
        load_folder(*domains.engine, dep.folder);
        load_folder(*engine_b, dep.folder);
        dep.become("Bb");
        HeldLoad a(domains.engine, dep.folder, overlap.at_other_lock);
        ASSERT_TRUE(a.held());
        dep.become("Aa");
        int to_child[2];
        int from_child[2];
        ASSERT_EQ(::pipe(to_child), 0);
        ASSERT_EQ(::pipe(from_child), 0);
        pid_t const child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Engine B, loaded before, in this process: it reports what went
            // wrong in its exit status. It loads again once A's load returned.
            ::close(to_child[1]);
            ::close(from_child[0]);
            a.in_child(from_child[1], to_child[0]);
            int status = 0;
            try {
                auto const first = load_folder(*engine_b, dep.folder);
                status |= answers(*first, "Aa") && !answers(*first, "Bb") ? 0 : 1;
                a.overlapped();
                char byte = 'F';
                if (::write(from_child[1], &byte, 1) != 1 || ::read(to_child[0], &byte, 1) != 1) {
                    status |= 16;
                }
                auto const second = load_folder(*engine_b, dep.folder);
                status |= second == first ? 0 : 2;
                status |= answers(*second, "Aa") ? 0 : 4;
            } catch (std::exception const&) {
                status |= 8;
            }
            ::_exit(status);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        char byte = 0;
        ssize_t got = ::read(from_child[0], &byte, 1);
        if (got == 1 && byte == 'L') {
            // B's compilation waits at its "current" step until A's load returned.
            EXPECT_EQ(a.finish(), "");
            byte = 'G';
            EXPECT_EQ(::write(to_child[1], &byte, 1), 1);
            got = ::read(from_child[0], &byte, 1);
        }
        EXPECT_EQ(got, 1);
        EXPECT_EQ(byte, 'F');
        EXPECT_EQ(a.finish(), "");
        byte = 'N';
        EXPECT_EQ(::write(to_child[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ASSERT_TRUE(WIFEXITED(status));
        // 1: B's load answered b; 2: B compiled again, what it loaded was no
        // longer current; 4: its next load answered b; 8: a load failed.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expect_a_after_the_overlap(*domains.engine, dep);
    }
}

// Sources that change again while each compilation of them runs (another
// engine compiles each new version before the first puts its output in place
// or answers it current): the load ends with an error instead of compiling
// for ever, and loads once they stay.
TEST(DomainCollection, SourcesThatKeepChangingEndTheLoad)
{
    Domains domains;
    Dep dep;
    dep.become("V0");
    struct Changing {
        Dep& dep;
        std::shared_ptr<nox::Engine> other;
        int versions = 0;
        bool inside = false;
    };
    static Changing* changing = nullptr;
    Changing state{dep, domains.installation.engine()};
    changing = &state;
    nox::compiler::set_file_step_hook([](std::string const& step) {
        if ((step != "lock" && step != "current") || changing->inside) {
            return;
        }
        changing->inside = true;
        changing->dep.become("V" + std::to_string(++changing->versions));
        load_folder(*changing->other, changing->dep.folder);
        changing->inside = false;
    });
    std::string const failure = exception_text([&] { load_folder(*domains.engine, dep.folder); });
    nox::compiler::set_file_step_hook(nullptr);
    changing = nullptr;
    EXPECT_EQ(failure,
              "Cannot build domain:" + dep.folder + ":\nits sources changed during each of 8 compilations in a row");
    EXPECT_TRUE(answers(*load_folder(*domains.engine, dep.folder), "V" + std::to_string(state.versions)));
}

// An earlier domain file copied over the one in place while each
// compilation's output is read:
// the load ends too, and says that it was the domain file that changed, not
// the sources.
TEST(DomainCollection, ADomainFileReplacedDuringEachCompilationEndsTheLoadSayingSo)
{
    Domains domains;
    Dep dep;
    dep.become("V0");
    load_folder(*domains.engine, dep.folder);
    fs::path const output = fs::path(dep.folder) / "domain.dom";
    static std::string earlier;
    static fs::path put_back;
    std::ifstream in(output, std::ios::binary);
    earlier.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    put_back = output;
    dep.become("V1");
    domains.engine->release_domain(dep.folder);
    nox::compiler::set_file_step_hook([](std::string const& step) {
        if (step == "read domain") {
            std::ofstream(put_back, std::ios::binary | std::ios::trunc) << earlier;
        }
    });
    std::string const failure = exception_text([&] { load_folder(*domains.engine, dep.folder); });
    nox::compiler::set_file_step_hook(nullptr);
    EXPECT_EQ(failure, "Cannot build domain:" + dep.folder + ":\nits domain file \"" + output.string() +
                           "\" was replaced or written by another during each of 8 compilations in a row");
    EXPECT_TRUE(answers(*load_folder(*domains.engine, dep.folder), "V1"));
}

// A load that holds the earlier domain file open, reading its rows, while
// another engine compiles changed sources and puts a new file in place: the
// other engine's load reads the file in place, not the one held open under
// the same path, and answers at once.
TEST(DomainCollection, ALoadReadsTheNewFileWhileAnotherStillReadsTheReplacedOne)
{
    Domains domains;
    auto const engine_b = domains.installation.engine();
    Dep dep;
    dep.become("Aa");
    load_folder(*domains.engine, dep.folder);
    domains.engine->release_domain(dep.folder);
    HeldLoad a(domains.engine, dep.folder, false, "read domain");
    ASSERT_TRUE(a.held());
    dep.become("Bb");
    std::shared_ptr<nox::DomainFacade> b_loaded;
    EXPECT_EQ(exception_text([&] { b_loaded = load_folder(*engine_b, dep.folder); }), "<no nox::Exception>");
    EXPECT_EQ(a.finish(), "");
    ASSERT_TRUE(b_loaded);
    EXPECT_TRUE(answers(*b_loaded, "Bb"));
    EXPECT_FALSE(answers(*b_loaded, "Aa"));
    ASSERT_TRUE(a.loaded());
    EXPECT_NE(answers(*a.loaded(), "Aa"), answers(*a.loaded(), "Bb")) << "one version in place during A's load";
}

// Loads whose compilation gives way, or whose file is replaced while its
// rows are read, compile again and answer the sources on disk.
TEST(DomainCollection, ALoadAnswersTheSourcesOnDiskWhenItsFileIsReplacedUnderIt)
{
    struct Case {
        char const* title;
        char const* step;
        bool first_load;
    };
    Case const cases[] = {
        // The folder's first compilation finds its source changed when it
        // comes to put its output in place: there is no file yet.
        {"the first compilation gives way", "lock", true},
        // An earlier domain file copied over the one whose id the load
        // checked, as a backup put back in place, before its rows are read.
        {"an earlier file copied over the one opened", "read domain", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Domains domains;
        Dep dep;
        fs::path const output = fs::path(dep.folder) / "domain.dom";
        dep.become("Aa");
        std::string earlier;
        if (!c.first_load) {
            load_folder(*domains.engine, dep.folder);
            std::ifstream in(output, std::ios::binary);
            earlier.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            dep.become("Bb");
            load_folder(*domains.engine, dep.folder);
            domains.engine->release_domain(dep.folder);
        }
        struct Step {
            char const* name;
            bool taken = false;
            std::function<void()> act;
        };
        static Step* step = nullptr;
        Step state{c.step, false, nullptr};
        state.act = [&] {
            if (c.first_load) {
                dep.become("Bb");
            } else {
                std::ofstream(output, std::ios::binary | std::ios::trunc) << earlier;
            }
        };
        step = &state;
        nox::compiler::set_file_step_hook([](std::string const& name) {
            if (name == step->name && !step->taken) {
                step->taken = true;
                step->act();
            }
        });
        std::shared_ptr<nox::DomainFacade> loaded;
        std::string const failure = exception_text([&] { loaded = load_folder(*domains.engine, dep.folder); });
        nox::compiler::set_file_step_hook(nullptr);
        step = nullptr;
        EXPECT_TRUE(state.taken);
        EXPECT_EQ(failure, "<no nox::Exception>");
        EXPECT_TRUE(loaded && answers(*loaded, "Bb") && !answers(*loaded, "Aa")) << "answers the sources on disk";
    }
}

namespace {

// The steps of putting work files in place ("lock") and of finding the output
// current ("current") taken in this process.
std::atomic<int> current_steps{0};
std::atomic<int> lock_steps{0};

void count_steps(std::string const& step)
{
    if (step == "current") {
        ++current_steps;
    } else if (step == "lock") {
        ++lock_steps;
    }
}

// A folder of compiled sources, none of which changes.
struct Unchanged {
    velmor_test::TempDir sources;
    std::string folder = fs::canonical(sources.path()).string();

    explicit Unchanged(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto const name = std::to_string(i);
            sources.write("s" + name + ".qel", "lexicon:{ w" + name + " } = C" + name + ";\n");
        }
    }
    std::vector<std::optional<nox::FileStamp>> output() const
    {
        return {nox::regular_file_stamp(fs::path(folder) / "domain.dom"),
                nox::regular_file_stamp(fs::path(folder) / "domain.dom_inc")};
    }
};

// `loads` times: releases the folder and loads it again (so each load
// compiles). The number of loads that failed or answered another domain.
int release_and_load(nox::Engine& engine, std::string const& folder, int loads)
{
    int failed = 0;
    for (int i = 0; i < loads; ++i) {
        try {
            engine.release_domain(folder);
            if (!answers(*load_folder(engine, folder), "C0")) {
                ++failed;
            }
        } catch (std::exception const&) {
            ++failed;
        }
    }
    return failed;
}

} // namespace

// Engines of this process and of another load one compiled folder that nothing
// changes, at the same time: every load answers, compiles once (finding the
// output current) and writes nothing. First in the order that refused loads:
// of two compilations that both find the output current, the one that read
// the sources earlier answers last.
TEST(DomainCollection, EnginesLoadingOneUnchangedFolderAtOnceCompileOnceAndWriteNothing)
{
    Domains domains;
    Unchanged folder(12);
    load_folder(*domains.engine, folder.folder);
    auto const written = folder.output();
    ASSERT_TRUE(written[0] && written[1]);
    {
        auto const engine_b = domains.installation.engine();
        domains.engine->release_domain(folder.folder);
        HeldLoad a(domains.engine, folder.folder, false, "current");
        ASSERT_TRUE(a.held());
        EXPECT_TRUE(answers(*load_folder(*engine_b, folder.folder), "C0"));
        EXPECT_EQ(a.finish(), "");
        ASSERT_TRUE(a.loaded());
        EXPECT_TRUE(answers(*a.loaded(), "C0"));
    }
    EXPECT_EQ(folder.output(), written) << "a load rewrote the domain file or its companion";

    int const engines = 6;
    int const loads = 10;
    current_steps = 0;
    lock_steps = 0;
    nox::compiler::set_file_step_hook(&count_steps);
    int to_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The other process: three engines, started with the parent's; its exit
        // status tells what went wrong (1 a load failed, 2 a load compiled
        // twice or put files in place, 4 the parent's start was not read).
        ::close(to_child[1]);
        char byte = 0;
        int status = ::read(to_child[0], &byte, 1) == 1 ? 0 : 4;
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int e = 0; e < 3; ++e) {
            threads.emplace_back([&] {
                auto const engine = domains.installation.engine();
                failed += release_and_load(*engine, folder.folder, loads);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        status |= failed == 0 ? 0 : 1;
        status |= current_steps == 3 * loads && lock_steps == 0 ? 0 : 2;
        ::_exit(status);
    }
    ::close(to_child[0]);
    std::vector<std::shared_ptr<nox::Engine>> all;
    for (int e = 0; e < engines; ++e) {
        all.push_back(domains.installation.engine());
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    char const go = 'G';
    EXPECT_EQ(::write(to_child[1], &go, 1), 1);
    for (auto const& engine : all) {
        threads.emplace_back([&, engine] { failed += release_and_load(*engine, folder.folder, loads); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ::close(to_child[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    nox::compiler::set_file_step_hook(nullptr);
    EXPECT_EQ(failed, 0) << "loads refused or answering another domain";
    EXPECT_EQ(current_steps, engines * loads) << "each load compiles once, finding the output current";
    EXPECT_EQ(lock_steps, 0) << "no load puts files in place";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.output(), written) << "a load rewrote the domain file or its companion";
}
