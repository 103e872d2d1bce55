#pragma once
// The walk of the dictionary lookup over a sentence's tokens, nested
// sentences one level deep included. The list may change under the walk:
// `visit` (list holding the token, token) returns the token after whose
// position the walk goes on — the token itself, or the last one it kept —
// so annotations inserted after it are visited and none it destroyed is
// touched again.

#include "document/annotation.hpp"

namespace nox {

template <typename Visit>
void walk_tokens(AnnotationCollection& annotations, Visit const& visit)
{
    for (Annotation* annotation = annotations.head; annotation != nullptr;) {
        if (annotation->type == annotation_token) {
            annotation = visit(annotations, static_cast<Token*>(annotation))->next;
            continue;
        }
        if (annotation->type == annotation_sentence) {
            AnnotationCollection& nested = static_cast<Sentence*>(annotation)->annotations;
            for (Annotation* inner = nested.head; inner != nullptr;) {
                inner = inner->type == annotation_token ? visit(nested, static_cast<Token*>(inner))->next : inner->next;
            }
        }
        annotation = annotation->next;
    }
}

} // namespace nox
