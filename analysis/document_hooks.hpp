#pragma once
// The plug-in functions a document names in its own options to be told when
// its analysis starts ("open_document") and ends ("close_document"), so that
// a plug-in can set up and drop per-document state. Each is called with one
// text argument: the document option "id", or "none" when it is absent, and
// with the thread's match context naming the document and no match.
// Nothing is called when the document's analyzer does not allow plug-ins.
// Failures of the call pass to the caller; a URI naming a plug-in that is not
// loaded, or a malformed URI, is logged by the call and answers "".

namespace nox {

class Blackboard;

// Document option keys.
extern char const* const open_document_option;
extern char const* const close_document_option;

// False when the plug-in answers exactly "false": the document is refused.
bool open_document(Blackboard& document);
// The answer is dropped.
void close_document(Blackboard& document);

} // namespace nox
