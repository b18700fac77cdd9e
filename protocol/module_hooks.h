// The check that a module's handler acts on exactly the messages that the
// message list marks Acts: for those it declares a hook of its own (or
// inherits one from ConsoleCommandHooks), for the others it keeps the base
// hook. A row added as Acts does not compile until the module has its hook.
#pragma once
#include <type_traits>

#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"

namespace Quillet {

// Whether a class replaces the base hook of a message: &Handler::on<Name>
// names the class that declares the hook, so it is the base's member only
// while no class in between declares it.
#define KX_REPLACES_HOOK(Handler, Name)                                                                                \
    (!std::is_same_v<decltype(&Handler::on##Name), decltype(&KXMessageHandler::on##Name)>)

// Instantiated with the module's handler class; fails to compile, naming the
// message, where the class and the list disagree.
template <class Handler>
constexpr bool replacesTheHooksItActsOn() {
#define KX_CHECK_MODULE_HOOK(Name, category, subCategory, command, Form, Check, Builder, Module)                       \
    static_assert(KX_REPLACES_HOOK(Handler, Name) == KX_LIST_CAT(detail::kIs, Module),                                 \
                  "on" #Name ": the module's hook and the Module column of the message list disagree");
    KX_MESSAGE_LIST(KX_CHECK_MODULE_HOOK)
#undef KX_CHECK_MODULE_HOOK
    return true;
}

} // namespace Quillet
