// The hardware build's ports: ppdev where a node can be used, direct I/O otherwise. A port
// that ppdev refuses (another program has it) is not taken round its back. GPIO lines serve
// only the ports a map puts on them.
#include "port/direct_io_port.h"
#include "port/gpio_port.h"
#include "port/ppdev_port.h"

const struct port_interface *const linked_ports[] = {&ppdev_port, &direct_io_port, &gpio_port, nullptr};
