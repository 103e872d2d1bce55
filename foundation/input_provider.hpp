#pragma once
// Rule sources of one compile run: providers that name a source and give its
// text, and the pool that lists them.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace nox {

class IInputProvider {
public:
    // The provider kind: "si" (text in memory) or "fi" (file).
    virtual std::string const& type() const = 0;
    virtual std::string const& get_id() const = 0;
    virtual std::string get_data() const = 0;
    // Length of the source in bytes.
    virtual std::int64_t size() const = 0;
    virtual ~IInputProvider() = default;
};

// A source held in memory.
class StringProvider : public IInputProvider {
public:
    static constexpr char object_type[] = "si";

    StringProvider(std::string const& id, std::string const& data);
    // The id is "stream_" followed by the hash of `data`: equal texts get
    // equal ids within one process.
    explicit StringProvider(std::string const& data);

    std::string const& type() const override;
    std::string const& get_id() const override { return id_; }
    std::string get_data() const override { return data_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(data_.size()); }

private:
    std::string id_;
    std::string data_;
};

// A source file; its path is its id. The file is read anew on every call.
class FileProvider : public IInputProvider {
public:
    static constexpr char object_type[] = "fi";

    explicit FileProvider(std::string const& path);

    std::string const& type() const override;
    std::string const& get_id() const override { return path_; }
    // Throws nox::Exception when the file cannot be read.
    std::string get_data() const override;
    // The file's length, or -1 when it cannot be opened.
    std::int64_t size() const override;

private:
    std::string path_;
};

// The providers of one run. One process-wide mutex guards every pool
// operation, so pools may be filled and drained from several threads.
class InputPool {
public:
    // A provider handed out by get: (text, provider, flag), the text starting
    // empty and the flag false.
    using Taken = std::tuple<std::string, std::shared_ptr<IInputProvider>, bool>;

    void add_data(std::string const& id, std::string const& data);
    void add_data(std::string const& data);
    void add_file(std::string const& path);

    // The first pending provider (first in, first out), recorded as taken;
    // null when none is pending.
    std::shared_ptr<Taken> get();

    // Snapshots under the pool mutex.
    std::vector<std::shared_ptr<IInputProvider>> pending() const;
    std::vector<std::shared_ptr<Taken>> taken() const;

private:
    void append(std::shared_ptr<IInputProvider> provider);

    std::vector<std::shared_ptr<IInputProvider>> pending_;
    std::vector<std::shared_ptr<Taken>> taken_;
};

} // namespace nox
