/* Preloaded into the GigE Vision camera simulator, which listens on port
 * 3956 of an interface's address: the loopback interface shows the address
 * in LOOPBACK_ALIAS (one of 127.0.0.0/8) in place of 127.0.0.1, so that each
 * test run gives its simulator an address of its own. Without the variable
 * the interfaces are shown as they are. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdlib.h>

static void replaceLoopback(struct sockaddr* address, struct in_addr alias)
{
    if (!address || address->sa_family != AF_INET)
        return;
    struct sockaddr_in* inet = (struct sockaddr_in*)address;
    if (inet->sin_addr.s_addr == htonl(INADDR_LOOPBACK))
        inet->sin_addr = alias;
}

int getifaddrs(struct ifaddrs** list)
{
    int (*real)(struct ifaddrs**) = (int (*)(struct ifaddrs**))dlsym(RTLD_NEXT, "getifaddrs");
    if (!real)
        return -1;
    const int result = real(list);
    const char* text = getenv("LOOPBACK_ALIAS");
    struct in_addr alias;
    if (result != 0 || !text || inet_pton(AF_INET, text, &alias) != 1)
        return result;
    for (struct ifaddrs* i = *list; i; i = i->ifa_next) {
        replaceLoopback(i->ifa_addr, alias);
        /* The loopback's peer address, which the simulator would bind as
         * well. */
        replaceLoopback(i->ifa_broadaddr, alias);
    }
    return result;
}
