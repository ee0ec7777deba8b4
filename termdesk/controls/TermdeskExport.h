// Export macro of libtermdesk.so: the plug-in's exports and the control classes
// that its other parts and the tests use are TERMDESK_API (default visibility);
// everything else, including termdesk's own build of the helper library, is hidden.
#pragma once

#define TERMDESK_API __attribute__((visibility("default")))
