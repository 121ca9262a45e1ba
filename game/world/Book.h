// The book beside the menu's CONTINUE: closed until a button (or a saved game) opens it. Open is final.
#pragma once
#include "engine/anim/Animator.h"
#include "engine/core/Ref.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/core/SaveItem.h"

namespace bw {


class Book : public SaveItem {
    BW_COMPONENT(Book, SaveItem)
public:
    // The end pose at once: the animator's "Open" at its last frame; the point goes.
    void InstantOpenBook();
    // The button: the cover swings open with its sound.
    void OpenBook();
    bool opened() const { return _opened; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_startOpened", &Book::_startOpened);
        t.Editor("_openBookButton", &Book::_openBookButton, DoNotSave);
        t.Editor("_interactionPoint", &Book::_interactionPoint, DoNotSave);
        t.Serialized("_opened", &Book::_opened);
        t.Method("OpenBook", &Book::OpenBook);
        t.Method("InstantOpenBook", &Book::InstantOpenBook);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    bool _startOpened = false;
    Ref<InteractionButton> _openBookButton;
    Ref<InteractionPoint> _interactionPoint;
    Ref<Animator> _animator;
    bool _opened = false;
};

}  // namespace bw
