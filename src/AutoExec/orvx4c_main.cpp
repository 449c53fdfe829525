// Orvx4C: the unattended runner for scheduled receive, sort and send jobs.
int main() { return 0; }
