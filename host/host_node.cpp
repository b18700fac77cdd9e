// HostNode: members by name and ordered children, each held by one reference
// and released with the node.
#include "host/host_node.h"
#include "host/host_text.h"

namespace Quillet {

HostNode::HostNode(HostCore& core, std::string name, std::u16string title)
    : HostObject(core.live, "object " + quoted(name) + " " + quoted(utf16ToUtf8(title))),
      core_(&core),
      name_(std::move(name)),
      title_(std::move(title)) {}

HostNode::~HostNode() {
    clearChildren();
    for (auto& member : members_)
        member.second->drop();
}

FUnknown* HostNode::findMember(const char* name) {
    // Must precede the call below, which builds a std::string that cannot be made from null.
    if (!name)
        return nullptr;
    HostUnknown* found = member(name);
    return found ? found->unknown() : nullptr;
}

IHostObject* HostNode::childAt(int32_t index) {
    if (index < 0 || index >= childCount())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

void HostNode::setMember(const std::string& name, HostUnknown* member) {
    // Retained before the old member is dropped, so setting the same object again cannot free it
    // in between.
    member->retain();
    for (auto& entry : members_) {
        if (entry.first == name) {
            entry.second->drop();
            entry.second = member;
            return;
        }
    }
    members_.emplace_back(name, member);
}

HostUnknown* HostNode::member(const std::string& name) const {
    for (const auto& entry : members_)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

void HostNode::addChild(HostNode* child) {
    // Duplicates are not filtered: a child added twice is listed twice and holds two references.
    child->retain();
    children_.push_back(child);
}

void HostNode::clearChildren() {
    std::vector<HostNode*> children;
    // The list is already empty when the drops run, so code they trigger sees no half-released
    // children.
    children.swap(children_);
    for (HostNode* child : children)
        child->drop();
}

} // namespace Quillet
