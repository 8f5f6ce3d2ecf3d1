/*
 * Builds the same JSON description of a form as Form::Describe, but only through the form's public
 * accessors. It walks the controls in registration order and skips hidden ones, and each visible
 * control then adds its own kind-specific members.
 */
#include "platform/FormDescription.h"

namespace platform {

nlohmann::ordered_json DescribeForm(const Form& form) {
  nlohmann::ordered_json j;
  j["class"] = form.class_name();
  j["caption"] = form.caption();
  j["modal"] = form.modal();
  j["texts"] = nlohmann::ordered_json::array();
  j["buttons"] = nlohmann::ordered_json::array();
  for (Control* c : form.controls()) {
    if (!c->visible()) continue;
    std::string kind = c->kind();
    if (kind == "label" && !c->caption().empty()) j["texts"].push_back(c->caption());
    if (kind == "button") {
      nlohmann::ordered_json b{{"name", c->name()}, {"caption", c->caption()}, {"focused", c == form.active_control()}};
      if (!c->enabled()) b["enabled"] = false;
      j["buttons"].push_back(b);
    }
    // Runs for every visible control, labels and buttons included, after the shared members are
    // filled.
    c->Describe(j);
  }
  return j;
}

}  // namespace platform
