#include "engine/domain_collection.hpp"

#include "domain_collection_fixture.hpp"

#include "support/copy_in_progress.hpp"

TEST(DomainCollection, DependenciesComeFirst)
{
    struct Case {
        char const* title;
        std::vector<std::pair<std::string, json>> domains;
        std::vector<std::string> order;
    };
    Case const cases[] = {
        {"listed order", {{"A", {"B", "C"}}, {"B", nullptr}, {"C", nullptr}}, {"B", "C", "A"}},
        {"a dependency's own first", {{"A", {"B", "C"}}, {"B", {"C"}}, {"C", nullptr}}, {"C", "B", "A"}},
        {"named twice", {{"A", {"B", "B", "C"}}, {"B", {"C"}}, {"C", {"B"}}}, {"C", "B", "A"}},
        {"a cycle ends", {{"A", {"B"}}, {"B", {"A"}}}, {"B", "A"}},
        {"every dependency before its user",
         {{"A", {"D", "F"}}, {"D", {"E"}}, {"E", {"F"}}, {"F", nullptr}},
         {"F", "E", "D", "A"}},
        {"one text", {{"A", "B"}, {"B", json::array()}}, {"B", "A"}},
        {"an object's values", {{"A", {{"x", "C"}, {"y", "B"}}}, {"B", nullptr}, {"C", nullptr}}, {"C", "B", "A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        Domains domains;
        for (auto const& [name, dependencies] : c.domains) {
            domains.domain(name, dependencies);
        }
        auto const collection = domains.engine->get_domains("A", true);
        EXPECT_EQ(Domains::stems(collection), c.order);
        EXPECT_EQ(collection.back().first, "A") << "the requested domain under its requested name";
        for (std::size_t i = 0; i + 1 < collection.size(); ++i) {
            EXPECT_EQ(collection[i].first, (domains.installation.zorvik / (c.order[i] + ".dom")).string());
        }
    }
}

TEST(DomainCollection, CachingReuseAndReload)
{
    Domains domains;
    fs::path const a = domains.domain("A", {"B"});
    fs::path const b = domains.domain("B");
    auto& stored = domains.engine->domain_store()->domains();

    // Without the cache the requested domain is not kept; its dependency is.
    auto const uncached = domains.engine->get_domains("A", false);
    EXPECT_EQ(stored.count("A"), 0U);
    EXPECT_EQ(stored.count(b.string()), 1U);
    EXPECT_NE(uncached.back().second->last_access(), -1);
    EXPECT_NE(uncached.front().second->last_access(), -1) << "dependencies are touched too";

    auto const first = domains.engine->get_domains("A", true);
    ASSERT_EQ(stored.count("A"), 1U);
    EXPECT_NE(first.back().second, uncached.back().second);
    EXPECT_EQ(first.front().second, uncached.front().second) << "the stored dependency is reused";

    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::info);
    auto const again = domains.engine->get_domains("A", false);
    EXPECT_EQ(again.back().second, first.back().second) << "a cached facade serves a request without cache";

    // A rewritten database (newer by a second) is loaded again, and so is a
    // rewritten dependency.
    set_file_time(a, std::chrono::seconds(2));
    set_file_time(b, std::chrono::seconds(2));
    auto const reloaded = domains.engine->get_domains("A", true);
    EXPECT_NE(reloaded.back().second, first.back().second);
    EXPECT_NE(reloaded.front().second, first.front().second);
    EXPECT_EQ(stored.at("A"), reloaded.back().second);
    EXPECT_THAT(log.texts(nox::wlog::info),
                ::testing::ElementsAre("[Domain] [Engine]: using cached : A", "[Domain] [Engine]: reload: A"));

    // Released names load anew.
    EXPECT_TRUE(domains.engine->release_domain("A"));
    EXPECT_FALSE(domains.engine->release_domain("A"));
    EXPECT_NE(domains.engine->get_domains("A", true).back().second, reloaded.back().second);
}

TEST(DomainCollection, Staleness)
{
    Domains domains;
    fs::path const a = domains.domain("A");
    auto facade = std::make_shared<nox::DomainFacade>("A");
    EXPECT_TRUE(nox::domains_need_to_be_recompiled(*facade, "A")) << "never built";
    facade->set_sqlite_filename(a.string());
    facade->update_build_time();
    EXPECT_FALSE(nox::domains_need_to_be_recompiled(*facade, a.string()));
    set_file_time(a, std::chrono::seconds(1));
    EXPECT_TRUE(nox::domains_need_to_be_recompiled(*facade, a.string()));
    facade->update_build_time();
    // Replaced by an older file (moved in, or copied with its time).
    set_file_time(a, -std::chrono::seconds(5));
    EXPECT_TRUE(nox::domains_need_to_be_recompiled(*facade, a.string()));
    facade->update_build_time();

    // A folder of sources: a newer ".qel" directly inside counts, one in a
    // subfolder or with another extension does not.
    velmor_test::TempDir sources;
    fs::path const rules = sources.write("rules.qel", "");
    fs::path const nested = sources.write("sub/deep.qel", "");
    fs::path const other = sources.write("notes.txt", "");
    fs::last_write_time(rules, fs::last_write_time(a));
    for (fs::path const& file : {nested, other}) {
        fs::last_write_time(file, fs::last_write_time(a) + std::chrono::seconds(5));
    }
    EXPECT_FALSE(nox::domains_need_to_be_recompiled(*facade, sources.path().string()));
    set_file_time(rules, std::chrono::seconds(1));
    EXPECT_TRUE(nox::domains_need_to_be_recompiled(*facade, sources.path().string()));

    fs::remove(a);
    EXPECT_TRUE(nox::domains_need_to_be_recompiled(*facade, a.string()));
    facade->update_build_time();
    EXPECT_EQ(facade->build_stamp(), -1);
}

// A folder of sources: an edit saved within the second of the compilation
// is compiled at the next request; and after a build, also one that found
// nothing to change, the folder counts as current: a source touched without
// a change reloads once, not on every request.
TEST(DomainCollection, SourceFoldersAfterQuickEditsAndTouches)
{
    Domains domains;
    velmor_test::TempDir sources;
    fs::path const rules = sources.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const folder = fs::canonical(sources.path()).string();
    fs::path const dom = fs::path(folder) / "domain.dom";
    auto const load = [&] { return domains.engine->get_domains(folder, true).back().second; };
    auto const first = load();
    EXPECT_EQ(first->concept_to_id.count("Bb"), 0U);

    // Saved just after the compilation wrote its output, in the same second.
    sources.write("rules.qel", "lexicon:{ a } = Aa;\nlexicon:{ b } = Bb;\n");
    fs::last_write_time(rules, fs::last_write_time(dom) + std::chrono::nanoseconds(1));
    auto const edited = load();
    EXPECT_NE(edited, first);
    EXPECT_EQ(edited->concept_to_id.count("Bb"), 1U);

    // Sources newer than the output they are unchanged from, as a checkout
    // that only refreshes times leaves them: one load, then the cache.
    velmor_test::TempDir touched;
    fs::path const touched_rules = touched.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const touched_folder = fs::canonical(touched.path()).string();
    fs::path const touched_dom = fs::path(touched_folder) / "domain.dom";
    domains.engine->get_domains(touched_folder, true);
    EXPECT_TRUE(domains.engine->release_domain(touched_folder));
    auto const now = fs::file_time_type::clock::now();
    fs::last_write_time(touched_dom, now - std::chrono::seconds(10));
    fs::last_write_time(touched_rules, now - std::chrono::seconds(5));
    velmor_test::LogCapture log(nox::wlog::runtime_logger_id, nox::wlog::info);
    auto const load_touched = [&] { return domains.engine->get_domains(touched_folder, true).back().second; };
    auto const loaded = load_touched();
    EXPECT_EQ(load_touched(), loaded);
    EXPECT_EQ(load_touched(), loaded);
    EXPECT_EQ(fs::last_write_time(touched_dom), now - std::chrono::seconds(10)) << "nothing to rebuild";
    EXPECT_THAT(log.texts(nox::wlog::info),
                ::testing::ElementsAre("[Domain] [Engine]: load : " + touched_folder,
                                       "[Domain] [Engine]: using cached : " + touched_folder,
                                       "[Domain] [Engine]: using cached : " + touched_folder));
}

// A folder's sources changed in ways that leave no newer time behind: each
// change is compiled at the next request, not after some other edit.
TEST(DomainCollection, SourceFolderChangesWithoutANewerTime)
{
    Domains domains;
    velmor_test::TempDir elsewhere;
    auto const long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // A file outside the folder, written an hour before the first compilation.
    auto const older = [&](std::string const& name, std::string const& text) {
        fs::path const file = elsewhere.write(name, text);
        fs::last_write_time(file, long_ago);
        return file;
    };
    struct Case {
        char const* change;
        std::function<void(fs::path const& folder)> make;
        char const* added;   // the concept the change brings
        char const* dropped; // the concept it takes away
    };
    Case const cases[] = {
        {"moved over a source (mv)",
         [&](fs::path const& folder) { fs::rename(older("mv.qel", "lexicon:{ b } = Bb;\n"), folder / "rules.qel"); },
         "Bb", "Aa"},
        {"copied over a source with its time, of the same size (cp -p)",
         [&](fs::path const& folder) {
             fs::path const from = older("cp.qel", "lexicon:{ a } = Cc;\n");
             fs::copy_file(from, folder / "rules.qel", fs::copy_options::overwrite_existing);
             fs::last_write_time(folder / "rules.qel", long_ago);
         },
         "Cc", "Aa"},
        {"added with an older time (rsync -t)",
         [&](fs::path const& folder) { fs::rename(older("new.qel", "lexicon:{ d } = Dd;\n"), folder / "more.qel"); },
         "Dd", nullptr},
        {"removed", [&](fs::path const& folder) { fs::remove(folder / "other.qel"); }, nullptr, "Ee"},
        // The compiled file alone put back by an earlier compile of the
        // folder (cp -p), the companion of the later one kept.
        {"domain file replaced by an earlier compile of the folder",
         [&](fs::path const& folder) {
             fs::path const earlier = elsewhere.path() / "earlier.dom";
             fs::copy_file(folder / "domain.dom", earlier, fs::copy_options::overwrite_existing);
             fs::last_write_time(earlier, fs::last_write_time(folder / "domain.dom"));
             // With an older time: a source saved within the clock tick in
             // which a compilation starts counts as saved after it, and
             // would be compiled once more.
             fs::rename(older("f.qel", "lexicon:{ f } = Ff;\n"), folder / "rules.qel");
             domains.installation.engine()->get_domains(folder.string(), false);
             fs::copy_file(earlier, folder / "domain.dom", fs::copy_options::overwrite_existing);
             fs::last_write_time(folder / "domain.dom", fs::last_write_time(earlier));
         },
         "Ff", "Aa"},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.change);
        velmor_test::TempDir sources;
        // Written an hour ago: the folder is current once compiled.
        for (fs::path const& file : {sources.write("rules.qel", "lexicon:{ a } = Aa;\n"),
                                     sources.write("other.qel", "lexicon:{ e } = Ee;\n")}) {
            fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        std::string const folder = fs::canonical(sources.path()).string();
        auto const load = [&] { return domains.engine->get_domains(folder, true).back().second; };
        auto const first = load();
        ASSERT_EQ(load(), first);
        test.make(folder);
        auto const changed = load();
        if (test.added != nullptr) {
            EXPECT_THAT(lexicon_outputs(*changed), ::testing::Contains(::testing::HasSubstr(test.added)));
        }
        if (test.dropped != nullptr) {
            EXPECT_THAT(lexicon_outputs(*changed), ::testing::Each(::testing::Not(::testing::HasSubstr(test.dropped))));
        }
        EXPECT_EQ(load(), changed) << "current again";
    }
}
// What an engine is told of who writes its domain files reaches the load of
// the domain and of its dependency: a file caught halfway through a copy that
// ends at the next read is read again and answered whole by an engine told
// nothing (as every host's), and refused at once, named, by one told that
// nobody else writes it.
TEST(DomainCollection, WhoWritesTheFilesReachesEveryLoad)
{
    for (char const* const cut : {"A", "B"}) {
        for (bool const told : {false, true}) {
            SCOPED_TRACE(std::string(cut) + (told ? " cut, nobody else writes" : " cut, engine told nothing"));
            Domains domains;
            domains.domain("A", {"B"});
            domains.domain("B");
            fs::path const file = domains.installation.zorvik / (std::string(cut) + ".dom");
            // A is read first, then B.
            int const first_read = *cut == 'A' ? 1 : 2;
            velmor_test::CopyInProgress const copy(file, first_read + 1);
            if (told) {
                domains.engine->set_domain_file_writers(nox::DomainFileWriters::none);
                EXPECT_THAT(exception_text([&] { domains.order("A"); }),
                            ::testing::StartsWith("Cannot load domain file \"" + file.string() + "\""));
                EXPECT_EQ(copy.reads(), first_read);
            } else {
                EXPECT_EQ(domains.order("A"), (std::vector<std::string>{"B", "A"}));
                EXPECT_GT(copy.reads(), first_read + 1);
            }
        }
    }
}

TEST(DomainCollection, FailuresLeaveTheEngineUsable)
{
    Domains domains;
    domains.domain("A", {"B", 7});
    domains.domain("B");
    domains.domain("C", {"missing"});
    EXPECT_THROW(
        {
            try {
                domains.engine->get_domains("A", true);
            } catch (json::type_error const& error) {
                EXPECT_EQ(std::string(error.what()),
                          "[json.exception.type_error.302] type must be string, but is number (key \"dependencies\" "
                          "of " +
                              (domains.installation.zorvik / "A.dom_info").string() + ")");
                throw;
            }
        },
        json::type_error);
    EXPECT_EQ(exception_text([&] { domains.engine->get_domains("C", true); }), "Domain file not found. missing");
    EXPECT_EQ(exception_text([&] { domains.engine->get_domains("nowhere", true); }), "Domain file not found. nowhere");
    EXPECT_EQ(domains.engine->domain_store()->domains().count("C"), 0U);
    // The mutex was released each time.
    EXPECT_EQ(Domains::stems(domains.engine->get_domains("B", true)), std::vector<std::string>{"B"});
}

TEST(DomainCollection, NamesWithoutDatabases)
{
    Domains domains;
    // An information file alone names no domain.
    std::ofstream(domains.installation.zorvik / "Gone.dom_info") << R"({"concepts": ["X"]})";
    EXPECT_EQ(exception_text([&] { domains.engine->get_domains("Gone", true); }), "Domain file not found. Gone");
    EXPECT_TRUE(domains.engine->domain_store()->domains().empty());

    // An empty name loads nothing: one empty facade.
    auto const empty = domains.engine->get_domains("", true);
    ASSERT_EQ(empty.size(), 1U);
    EXPECT_EQ(empty.front().first, "");
    EXPECT_EQ(nox::count_rule(*empty.front().second), 0);
    EXPECT_TRUE(empty.front().second->get_sqlite_filename().empty());
}

TEST(DomainCollection, DependenciesBesideTheirDomain)
{
    Domains domains;
    velmor_test::TempDir elsewhere;
    fs::path const folder = fs::canonical(elsewhere.path());
    fs::path const a = domains.domain("A", {"Near"}, folder);
    domains.domain("Near", nullptr, folder);
    auto const collection = domains.engine->get_domains(a.string(), true);
    EXPECT_EQ(Domains::stems(collection), (std::vector<std::string>{"Near", "A"}));
}

// A relative dependency name is looked for beside the domain that names it
// and in the data folders, never in the host's working directory: the same
// domain loads the same way wherever the host runs, and nothing is compiled
// or written there.
TEST(DomainCollection, RelativeDependenciesIgnoreTheWorkingDirectory)
{
    struct WorkingDirectory {
        fs::path saved = fs::current_path();
        explicit WorkingDirectory(fs::path const& to) { fs::current_path(to); }
        ~WorkingDirectory() { fs::current_path(saved); }
    };
    Domains domains;
    velmor_test::TempDir elsewhere;
    velmor_test::TempDir working;
    fs::path const folder = fs::canonical(elsewhere.path());
    fs::path const a = domains.domain("A", {"Near.dom"}, folder);
    domains.domain("Near", nullptr, folder);
    fs::path const dot = domains.domain("Dot", {"."}, folder);
    // What the working directory holds under the same names.
    velmor_test::CompiledDomain().capture("Wrong").write(working.path() / "Near.dom");
    working.write("rules.qel", "lexicon:{ a } = Aa;\n");
    WorkingDirectory const in(working.path());

    auto const collection = domains.engine->get_domains(a.string(), true);
    ASSERT_EQ(collection.size(), 2U);
    EXPECT_EQ(collection.front().second->get_sqlite_filename(), (folder / "Near.dom").string());
    EXPECT_EQ(exception_text([&] { domains.engine->get_domains(dot.string(), true); }), "Domain file not found. .");
    EXPECT_FALSE(fs::exists(working.path() / "domain.dom"));
}

TEST(DomainCollection, FileNames)
{
    Domains domains;
    fs::path const a = domains.domain("A");
    EXPECT_EQ(domains.engine->get_domain_filename(a.string()), a.string());
    EXPECT_EQ(domains.engine->get_domain_filename("A"), a.string());
    EXPECT_EQ(exception_text([&] { domains.engine->get_domain_filename("nowhere"); }),
              "Domain file not found. nowhere");
    // Names are file names, whatever a description would make of them.
    for (std::string const name : {"x(1)", "y [2]", "a,b"}) {
        SCOPED_TRACE(name);
        fs::path const file = domains.domain(name);
        EXPECT_EQ(domains.engine->get_domain_filename(name), file.string());
        EXPECT_EQ(domains.order(name), std::vector<std::string>{name});
    }

    // The C interface's resolution: as given, with ".dom", then each data
    // folder in turn, else the name with ".dom".
    velmor_test::TempDir first;
    velmor_test::TempDir second;
    velmor_test::CompiledDomain().write(second.path() / "news.dom");
    std::string const zorvik = first.path().string() + ":" + second.path().string();
    velmor_test::ScopedEnv root("VELMOR_ROOT", domains.installation.root.c_str());
    velmor_test::ScopedEnv data("VELMOR_ZORVIK", zorvik.c_str());
    EXPECT_EQ(nox::get_domain_filename("news"), (second.path() / "news.dom").string());
    EXPECT_EQ(nox::get_domain_filename("news.dom"), (second.path() / "news.dom").string());
    EXPECT_EQ(nox::get_domain_filename(a.string().c_str()), a.string());
    EXPECT_EQ(nox::get_domain_filename("olds"), "olds.dom");
    velmor_test::ScopedEnv broken("VELMOR_ZORVIK", "/no/such/folder");
    EXPECT_EQ(nox::get_domain_filename("news"), "news.dom");
}

// Loading a domain, above all compiling a folder of sources, leaves the
// engine's mutex free: other domains load meanwhile.
TEST(DomainCollection, LoadingLeavesTheEngineMutexFree)
{
    Domains domains;
    velmor_test::TempDir sources;
    sources.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::vector<bool> free_while_loading;
    struct Restore {
        std::vector<nox::wlog::Logger> saved = std::exchange(nox::wlog::loggers(), {});
        ~Restore() { nox::wlog::loggers() = std::move(saved); }
    } const restore;
    nox::wlog::add_logger({nox::wlog::runtime_logger_id, nox::wlog::trace, [&](std::uint16_t, char const* message) {
                               if (std::string(message).rfind("[domain]: load domain", 0) != 0) {
                                   return;
                               }
                               bool free = false;
                               std::thread([&] {
                                   std::mutex& mutex = domains.engine->get_mutex();
                                   if (mutex.try_lock()) {
                                       free = true;
                                       mutex.unlock();
                                   }
                               }).join();
                               free_while_loading.push_back(free);
                           }});
    auto const collection = domains.engine->get_domains(sources.path().string(), true);
    EXPECT_EQ(free_while_loading, std::vector<bool>{true});
    ASSERT_EQ(collection.size(), 1U);
    EXPECT_EQ(collection.back().second->lexicons.size(), 1U);
    EXPECT_EQ(domains.engine->domain_store()->domains().count(sources.path().string()), 1U);

    // A dependency that is a folder of sources is compiled without it too,
    // as is a dependency's database read.
    velmor_test::TempDir beside;
    fs::path const folder = fs::canonical(beside.path());
    fs::create_directories(folder / "parts");
    std::ofstream(folder / "parts" / "rules.qel") << "lexicon:{ b } = Bb;\n";
    fs::path const user = domains.domain("User", {"parts", "Plain"}, folder);
    domains.domain("Plain", nullptr, folder);
    free_while_loading.clear();
    auto const with_dependencies = domains.engine->get_domains(user.string(), true);
    EXPECT_EQ(free_while_loading, (std::vector<bool>{true, true, true}));
    ASSERT_EQ(with_dependencies.size(), 3U);
    EXPECT_EQ(with_dependencies.front().second->lexicons.size(), 1U);
}

// Threads loading, releasing and purging the same and other domains (one a
// folder of sources, one whose dependency is missing) each get the whole
// collection or the load's own error, and the engine stays usable.
TEST(DomainCollection, ConcurrentLoadsReleasesAndPurges)
{
    Domains domains;
    fs::path const a = domains.domain("A", {"B"});
    fs::path const b = domains.domain("B");
    domains.domain("C", {"B"});
    domains.domain("E", {"missing"});
    velmor_test::TempDir sources;
    fs::path const rules = sources.write("rules.qel", "lexicon:{ a } = Aa;\n");
    std::string const folder = sources.path().string();
    using Stems = std::vector<std::string>;

    constexpr int thread_count = 8;
    constexpr int rounds = 24;
    std::atomic<int> waiting{thread_count};
    std::vector<std::vector<std::string>> faults(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            auto& fault = faults[static_cast<std::size_t>(t)];
            auto const expect = [&](bool ok, std::string const& what) {
                if (!ok) {
                    fault.push_back(what);
                }
            };
            // Every thread starts at once, so the first loads of a name meet.
            --waiting;
            while (waiting.load() != 0) {
                std::this_thread::yield();
            }
            for (int round = 0; round < rounds; ++round) {
                try {
                    switch ((t + round) % 7) {
                    case 0:
                        expect(Domains::stems(domains.engine->get_domains("A", true)) == Stems{"B", "A"}, "A");
                        break;
                    case 1:
                        expect(Domains::stems(domains.engine->get_domains("C", false)) == Stems{"B", "C"}, "C");
                        // The dependency on its own, under the name it is
                        // stored by as a dependency.
                        expect(Domains::stems(domains.engine->get_domains(b.string(), true)) == Stems{"B"}, "B");
                        break;
                    case 2: {
                        // The folder under a second spelling too.
                        auto const collection = domains.engine->get_domains(t % 2 == 0 ? folder : folder + "/.", true);
                        expect(collection.size() == 1 && collection.back().second->lexicons.size() == 1, "folder");
                        break;
                    }
                    case 3:
                        expect(exception_text([&] { domains.engine->get_domains("E", true); }) ==
                                   "Domain file not found. missing",
                               "E");
                        break;
                    case 4:
                        domains.engine->release_domain(t % 2 == 0 ? "A" : folder);
                        break;
                    case 5:
                        domains.engine->purge_domains(R"({"domains": {"top": 1}})");
                        break;
                    default:
                        // A rewritten database is loaded again, and a
                        // changed source compiled again.
                        if (t == 0) {
                            set_file_time(a, std::chrono::seconds(1));
                        } else if (t == 1) {
                            set_file_time(rules, std::chrono::seconds(1));
                        }
                        domains.engine->release_domains();
                        break;
                    }
                } catch (std::exception const& error) {
                    fault.push_back(error.what());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (auto const& fault : faults) {
        EXPECT_THAT(fault, ::testing::IsEmpty());
    }
    EXPECT_EQ(Domains::stems(domains.engine->get_domains("A", true)), (Stems{"B", "A"}));
    EXPECT_EQ(domains.engine->get_domains(folder, true).back().second->lexicons.size(), 1U);
}
