#include "game/world/Book.h"

#include "engine/core/GameObject.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"
#include "game/presentation/SoundManager.h"

namespace bw {

void Book::Awake() {
    SaveItem::Awake();
    // Registered before the start step restores the saved state, so a continued game shows the book as it
    // was left (open) rather than closed with its button back.
    AddOnPostLoad([this] {
        if (_opened) InstantOpenBook();
    });
}

void Book::Start() {
    // On the book itself or on the model under it.
    _animator = GetComponent<Animator>();
    if (!_animator) _animator = GetComponentInChildren<Animator>();
    SaveItem::Start();
    if (_startOpened) {
        InstantOpenBook();
        return;
    }
    if (_opened) return;  // restored open by the load
    if (!_interactionPoint) _interactionPoint = GetComponentInChildren<InteractionPoint>();
    if (!_interactionPoint) _interactionPoint = gameObject().AddComponent<InteractionPoint>();
    Ref<Book> self = this;
    InteractionHelper::AddButtonToInteractionPoint(_openBookButton.get(), _interactionPoint.get(), [self] {
        if (self) self->OpenBook();
    }, 0.5f);
}

void Book::InstantOpenBook() {
    _opened = true;
    if (Animator* a = _animator.get()) a->Play("Open", 0, 1);
    if (InteractionPoint* p = _interactionPoint.get()) p->SetEnabled(false);
}

void Book::OpenBook() {
    if (InteractionPoint* p = _interactionPoint.get()) p->SetEnabled(false);
    SpawnSound(SoundManager::SFX::BookOpen, &transform());
    if (Animator* a = _animator.get()) a->SetTrigger("Open");
    _opened = true;
}

}  // namespace bw
