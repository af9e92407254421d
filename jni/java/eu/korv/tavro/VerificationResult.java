package eu.korv.tavro;

/** The outcome of each check of a verification: 1 verified, 0 failed, -1 not verified. */
public final class VerificationResult {
  public int certificationChainVerified = -1;
  public int governanceValid = -1;
  public int lotlGovernanceValid = -1;
  public int tslGovernanceValid = -1;
  public int manifestGovernanceValid = -1;
  public int vdsNotExpired = -1;
  public int vdsSignatureVerified = -1;
  public int caCertificateVerified = -1;
  public int signingCertificateUsageAuthorized = -1;
}
