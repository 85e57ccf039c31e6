#pragma once
// How the windows ask about a server certificate the system does not trust:
// the certificate dialog when it differs from the one accepted before, a
// question box on first contact. Installed into the certificate prompt by
// the applet.
#include <functional>

#include "client/services/cert-trust-prompt.h"

struct WindowServices;

void askCertificateTrust(const WindowServices &services, const CertQuestion &question,
                         std::function<void(CertAnswer)> answer);
