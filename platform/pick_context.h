// The world a pick runs in. Everything the services keep between calls
// lives in one context: the terminal and the clock, the heap account, the
// BIOS data area, the exit chain and the idle call here, and one part for each
// layer above that keeps state (the screen's video state and cells, the
// keyboard's input queue and break state, the line editor's options, the DOS
// view's learnt names and open searches, the DOS services' result). A fresh
// context is a fresh world: each part starts as its service's start-up
// leaves it, and is made the first time its layer asks for it.
//
// One context is in force at a time. A program that calls the services
// directly (the demo) works in the process's own context, which lives as
// long as the program; Pick runs each call in a context of its own, so one
// pick leaves nothing behind for the next. What a signal handler must reach
// cannot live here (a handler may run while a context is being left): that
// stays process-wide, gathered in one place (signal_state.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/exit_chain_state.h>
#include <pickfile/platform/heap.h>
#include <pickfile/platform/idle.h>

namespace pickfile {

class Clock;
class Terminal;

// The layers' parts, one slot each.
enum class ContextSlot : std::uint8_t {
  Video,
  Speaker,
  Keyboard,
  Editor,
  DosServices,
  DosView,
  Picker,  // the last
};
inline constexpr std::size_t kContextSlots = static_cast<std::size_t>(ContextSlot::Picker) + 1;

// A layer's state: a type derived from this one, with
// `static constexpr ContextSlot kSlot`, default-constructed as the layer's
// start-up expects it.
class ContextPart {
 public:
  virtual ~ContextPart() = default;
};

// The counted heap's account (heap.h).
struct HeapAccount {
  std::uint64_t capacity = kHeapCapacity;
  std::uint64_t in_use = 0;
};

class PickContext {
 public:
  PickContext();
  ~PickContext();
  PickContext(const PickContext&) = delete;
  PickContext& operator=(const PickContext&) = delete;

  Terminal* terminal = nullptr;
  Clock* clock = nullptr;  // nullptr: the monotonic system clock
  HeapAccount heap;
  BiosDataArea bios;
  ExitChainState exit_chain;
  IdleHandler idle = nullptr;

  // The layer's part in this context, made on first use. Only the main
  // thread may make a part; a worker reaches only parts made before it ran.
  template <class T>
  T& Part() {
    std::unique_ptr<ContextPart>& p = parts_[static_cast<std::size_t>(T::kSlot)];
    if (!p)
      p = std::make_unique<T>();
    return static_cast<T&>(*p);
  }

 private:
  std::array<std::unique_ptr<ContextPart>, kContextSlots> parts_;
};

// The context in force: the one a scope entered last, or the process's own.
PickContext& CurrentContext();

// Puts a context in force for a scope, and the one before it back after.
class ContextScope {
 public:
  explicit ContextScope(PickContext& context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  PickContext* before_;
};

}  // namespace pickfile
