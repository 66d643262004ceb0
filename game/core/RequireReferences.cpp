/*
 * Gathers the names of all unset references first, then stops the component and throws one error
 * that lists them.
 */
#include "game/core/RequireReferences.h"

#include "game/core/MessageListener.h"
#include "game/core/SharedService.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

void RequireReferences(kd::Component& component, std::initializer_list<NamedReference> references) {
    std::vector<std::string> missing;
    for (const NamedReference& reference : references)
        if (!reference.set()) missing.push_back(reference.name());
    if (missing.empty()) return;
    std::string text = SharedServices::TypeName(typeid(component)) + ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Two names read "A and B", three read "A, B and C".
        if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
        text += missing[i];
    }
    text += missing.size() == 1 ? " is not set" : " are not set";
    // The stop comes before the throw, so the component is already inactive when the caller gets
    // the error.
    if (auto* listener = dynamic_cast<MessageListener*>(&component))
        listener->StopForMissingReferences();
    else
        component.setEnabled(false);
    throw std::logic_error(text);
}
