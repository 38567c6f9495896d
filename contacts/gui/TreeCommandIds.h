#pragma once

namespace quillon {

// The main window's commands that the contact tree's menus and keys send.
namespace TreeCommand {
constexpr int kAddContact = 32775;     // "대화 상대 추가"
constexpr int kDeleteContact = 32776;  // "친구 삭제"
constexpr int kBlock = 32777;          // "대화 차단"
constexpr int kAddGroup = 32783;       // "그룹 추가"
constexpr int kRenameGroup = 32784;    // "그룹 이름 바꾸기": edit the group's label
constexpr int kDeleteGroup = 32799;    // "그룹 삭제"
constexpr int kUnblock = 32800;        // "차단 해제"
constexpr int kChat = 32824;           // open a conversation (Enter, double click)
constexpr int kRenameContact = 32841;  // "친구 대화명 바꾸기": edit the contact's custom name
constexpr int kBookChat = 32849;       // "채팅 예약"
}  // namespace TreeCommand

// The key code that opens an item (Enter).
constexpr int kTreeKeyEnter = 13;

}  // namespace quillon
