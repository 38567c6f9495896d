#pragma once

#include <functional>
#include <memory>

namespace quillon {

// The target of a link or a clickable picture in a CRichView. The view that
// shows it owns it until the view is destroyed.
class CRichLink {
  public:
    virtual ~CRichLink() = default;

    // Clicked. `start` and `end` are the character range of the link in its
    // view (for a picture, the picture's one character).
    virtual void OnClick(int start, int end) = 0;

    // A link that runs `onClick`.
    static std::unique_ptr<CRichLink> FromFunction(std::function<void(int start, int end)> onClick);
};

}  // namespace quillon
