#pragma once

// What passes between the host program and the application library it loads: one C entry point,
// and the messenger over which the application calls the host's named channels. Plain C types
// only, so neither side depends on how the other was built.
#include <stddef.h>

class QMainWindow;

extern "C" {

// Called exactly once per message, on the interface thread, possibly before `send` returns. An
// empty answer means nobody handled the message.
typedef void (*NabruReply)(void* replyContext, const unsigned char* data, size_t size);

struct NabruHostMessenger
{
    void* context;
    // One message, encoded by the method codec, on a named channel.
    void (*send)(void* context, const char* channel, const unsigned char* data, size_t size, NabruReply reply,
                 void* replyContext);
};

// Builds the application inside the host's window. The messenger lives as long as the process;
// `argv` holds the application's arguments in UTF-8, the program name excluded. 0 when the
// application was built.
typedef int (*NabruAppStart)(QMainWindow* window, const NabruHostMessenger* messenger, int argc,
                             const char* const* argv);
}

inline constexpr const char* kNabruAppStartSymbol = "nabru_app_start";
