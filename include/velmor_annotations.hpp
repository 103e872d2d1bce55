#ifndef VELMOR_ANNOTATIONS_HPP
#define VELMOR_ANNOTATIONS_HPP
// The class wrapper's model of an analysed document read back from its result
// JSON: sentences holding tokens (literal, properties, readings) and concepts
// (URI, attribute pairs) in JSON order, and a visitor that walks them.
// Header-only.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmor::common {

// The links of an element of a RawPtrList.
template <typename T>
struct BaseHook {
    T* next = nullptr;
    T* prev = nullptr;
};

// An intrusive doubly linked list that owns its elements: it deletes them
// with itself. T derives from BaseHook<T> and has a virtual destructor when
// elements of derived classes are stored.
template <typename T>
class RawPtrList {
public:
    RawPtrList() = default;
    RawPtrList(RawPtrList const&) = delete;
    RawPtrList& operator=(RawPtrList const&) = delete;
    ~RawPtrList() { clear(); }

    // Appends `item` and takes it over.
    void push_back(T* item)
    {
        item->prev = tail_;
        item->next = nullptr;
        if (tail_ != nullptr) {
            tail_->next = item;
        } else {
            head_ = item;
        }
        tail_ = item;
        ++size_;
    }

    // Deletes every element.
    void clear()
    {
        T* item = head_;
        head_ = tail_ = nullptr;
        size_ = 0;
        while (item != nullptr) {
            T* const next = item->next;
            delete item;
            item = next;
        }
    }

    T* head() const { return head_; }
    T* tail() const { return tail_; }
    bool empty() const { return head_ == nullptr; }
    std::size_t size() const { return size_; }

    class const_iterator {
    public:
        explicit const_iterator(T const* at) : at_(at) {}
        T const& operator*() const { return *at_; }
        T const* operator->() const { return at_; }
        const_iterator& operator++()
        {
            at_ = at_->next;
            return *this;
        }
        bool operator==(const_iterator const& other) const { return at_ == other.at_; }
        bool operator!=(const_iterator const& other) const { return at_ != other.at_; }

    private:
        T const* at_;
    };
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    T* head_ = nullptr;
    T* tail_ = nullptr;
    std::size_t size_ = 0;
};

// Type codes of parsed annotations.
enum : std::int32_t {
    annotation_sentence = 1,
    annotation_concept = 2,
    annotation_token = 3,
};

// A parsed annotation; begin and end as the JSON gives them.
class Annotation : public BaseHook<Annotation> {
public:
    Annotation(std::int32_t type_code, std::int32_t begin_offset, std::int32_t end_offset)
        : type(type_code), begin(begin_offset), end(end_offset)
    {}
    Annotation(Annotation const&) = delete;
    Annotation& operator=(Annotation const&) = delete;
    virtual ~Annotation() = default;

    std::int32_t type;
    std::int32_t begin;
    std::int32_t end;
};

// A sentence and, in JSON order, the tokens and concepts it holds.
class Sentence : public Annotation {
public:
    Sentence(std::int32_t begin_offset, std::int32_t end_offset)
        : Annotation(annotation_sentence, begin_offset, end_offset)
    {}

    RawPtrList<Annotation> annotations;
};

// One reading: the properties keep order and duplicates; the components are
// the readings of a compound's parts.
struct MorphData {
    MorphData(std::string part_of_speech, std::string stem_text, double reading_weight = 1.0)
        : pos(std::move(part_of_speech)), stem(std::move(stem_text)), weight(reading_weight)
    {}

    std::string pos;
    std::string stem;
    std::vector<std::string> properties;
    std::vector<MorphData> components;
    double weight;
};

class Token : public Annotation {
public:
    Token(std::string text, std::int32_t begin_offset, std::int32_t end_offset)
        : Annotation(annotation_token, begin_offset, end_offset), literal(std::move(text))
    {}

    bool has_property(std::string const& name) const { return properties.count(name) != 0; }

    std::string literal;
    std::vector<MorphData> readings;
    std::set<std::string> properties;
};

class Concept : public Annotation {
public:
    Concept(std::string name, std::int32_t begin_offset, std::int32_t end_offset)
        : Annotation(annotation_concept, begin_offset, end_offset), uri(std::move(name))
    {}

    std::string uri;
    // In the order read; a key may come more than once.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Walks parsed annotations for a class T derived from Visitor<T>, which
// provides `void visit_token(Token const&)`. While a sentence is walked the
// visitor remembers the concepts met that have not ended yet (`concepts()`),
// so a token's handling sees the concepts that cover it.
template <typename T>
class Visitor {
public:
    explicit Visitor(T& derived) : derived_(derived) {}
    Visitor(Visitor const&) = delete;
    Visitor& operator=(Visitor const&) = delete;

    void visit(Annotation const* annotation)
    {
        switch (annotation->type) {
        case annotation_sentence:
            concepts_.clear();
            for (Annotation const& member : static_cast<Sentence const*>(annotation)->annotations) {
                visit(&member);
            }
            break;
        case annotation_concept:
            concepts_.push_back(static_cast<Concept const*>(annotation));
            break;
        case annotation_token: {
            auto const* const token = static_cast<Token const*>(annotation);
            derived_.visit_token(*token);
            forget_concepts_ending_by(token->end);
            break;
        }
        default:
            break;
        }
    }

    // Every annotation of the list, in order.
    void visit(RawPtrList<Annotation> const& annotations)
    {
        for (Annotation const& annotation : annotations) {
            visit(&annotation);
        }
    }

protected:
    std::vector<Concept const*> const& concepts() const { return concepts_; }

private:
    void forget_concepts_ending_by(std::int32_t end)
    {
        std::size_t kept = 0;
        for (Concept const* concept_ : concepts_) {
            if (concept_->end > end) {
                concepts_[kept++] = concept_;
            }
        }
        concepts_.resize(kept);
    }

    T& derived_;
    std::vector<Concept const*> concepts_;
};

} // namespace velmor::common

#endif
