/*
 * Adapts a std::function to CRichLink's click interface, so a link can be made from a lambda
 * without a subclass.
 */
#include "markup/gui/CRichLink.h"

namespace quillon {
namespace {

class FunctionLink final : public CRichLink {
  public:
    explicit FunctionLink(std::function<void(int, int)> onClick) : m_onClick(std::move(onClick)) {}
    // An empty function makes the click do nothing.
    void OnClick(int start, int end) override {
        if (m_onClick)
            m_onClick(start, end);
    }

  private:
    std::function<void(int, int)> m_onClick;
};

}  // namespace

std::unique_ptr<CRichLink> CRichLink::FromFunction(std::function<void(int, int)> onClick) {
    return std::make_unique<FunctionLink>(std::move(onClick));
}

}  // namespace quillon
